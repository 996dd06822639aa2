#pragma once
// The commands of the vdb shell, callable from tests: each takes the words
// after the command name and writes its results to `out`. Failures raise
// EVdbEngineError (engine errors) or std::runtime_error (bad arguments or
// files), whose text the shell prints.

#include <iosfwd>
#include <string>
#include <vector>

namespace vesk {

using VdbArgs = std::vector<std::string>;

void VdbCreate(const VdbArgs& args, std::ostream& out);
void VdbImport(const VdbArgs& args, std::ostream& out);
void VdbExport(const VdbArgs& args, std::ostream& out);
void VdbInfo(const VdbArgs& args, std::ostream& out);
void VdbUpdate(const VdbArgs& args, std::ostream& out);
void VdbDelete(const VdbArgs& args, std::ostream& out);
// Runs the statement given after DIR, or else each statement of `in` (lines
// up to one ending in ';'). A SELECT prints its rows as export does and
// "live" or "canned" on `err`; other statements print the rows they changed.
void VdbSql(const VdbArgs& args, std::istream& in, std::ostream& out, std::ostream& err);
// Table maintenance; verify, repair and upgrade print their log lines, and
// verify fails when the table has problems. Restructure reads the password
// from --password or the environment variable VDB_PASSWORD and never prints it.
void VdbVerify(const VdbArgs& args, std::ostream& out);
void VdbRepair(const VdbArgs& args, std::ostream& out);
void VdbOptimize(const VdbArgs& args, std::ostream& out);
void VdbRestructure(const VdbArgs& args, std::ostream& out);
void VdbUpgrade(const VdbArgs& args, std::ostream& out);
void VdbCopy(const VdbArgs& args, std::ostream& out);
void VdbEmpty(const VdbArgs& args, std::ostream& out);

// The text of `vdb --help`.
std::string VdbUsage();

}  // namespace vesk
