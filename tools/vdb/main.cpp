// vdb: the command-line shell over the table engine.

#include <iostream>
#include <map>
#include <string>

#include "engine/files/EngineError.h"
#include "tools/vdb/VdbCommands.h"

int main(int argc, char** argv) {
  using Command = void (*)(const vesk::VdbArgs&, std::ostream&);
  // The "sql" entry is a capture-less lambda, so it converts to the plain function pointer while
  // passing stdin and stderr on to VdbSql.
  const std::map<std::string, Command> commands = {
      {"create", vesk::VdbCreate}, {"import", vesk::VdbImport}, {"export", vesk::VdbExport},
      {"info", vesk::VdbInfo},     {"update", vesk::VdbUpdate}, {"delete", vesk::VdbDelete},
      {"verify", vesk::VdbVerify}, {"repair", vesk::VdbRepair}, {"optimize", vesk::VdbOptimize},
      {"restructure", vesk::VdbRestructure}, {"upgrade", vesk::VdbUpgrade}, {"copy", vesk::VdbCopy},
      {"empty", vesk::VdbEmpty},
      {"sql", [](const vesk::VdbArgs& args, std::ostream& out) { vesk::VdbSql(args, std::cin, out, std::cerr); }},
  };
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::cout << vesk::VdbUsage();
    // No command at all is a usage error (exit 2), while an explicit --help or -h succeeds (exit
    // 0).
    return argc < 2 ? 2 : 0;
  }
  auto command = commands.find(argv[1]);
  if (command == commands.end()) {
    std::cerr << "vdb: unknown command '" << argv[1] << "' (see vdb --help)\n";
    return 2;
  }
  try {
    std::ios::sync_with_stdio(false);
    // The words after the command name become its arguments; the list is empty when argc is 2.
    command->second(vesk::VdbArgs(argv + 2, argv + argc), std::cout);
    std::cout.flush();
    return 0;
  } catch (const std::exception& error) {
    // Flushing first puts any rows already written ahead of the error line; exit 1 marks a failed
    // command, unlike 2 for bad usage.
    std::cout.flush();
    std::cerr << "vdb: " << error.what() << "\n";
    return 1;
  }
}
