// Writes the starting corpus of every fuzz target into <folder>/<target>/.
// File targets: the whole pristine file (replace mode) and patches that
// rewrite pristine bytes at the file's structural offsets (headers, every
// index page, slots and blocks), so the fuzzer starts from valid files with
// the places worth damaging already marked. Text targets: one seed per
// filter text or statement of the lists below, written as users write them.
// The delimited text reader starts from the exports of other address books
// found in the peer-data folder given as the second argument (read where
// they lie, never kept in the repository), and a few files of our own.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/DamagedTable.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPatchLength = 16;

void WriteSeed(const fs::path& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteSeeds(const fs::path& folder, const std::string& extension, size_t structureStride) {
  fs::create_directories(folder);
  const std::vector<uint8_t>& file = vesk::fuzz::PristineFile(extension);
  std::vector<uint8_t> whole = {3};
  whole.insert(whole.end(), file.begin(), file.end());
  WriteSeed(folder, "whole", whole);
  WriteSeed(folder, "unchanged", {0});

  std::set<size_t> offsets;
  for (size_t at = 0; at < 128; at += kPatchLength) offsets.insert(at);  // every header starts the file
  for (size_t at = 0; at < file.size(); at += structureStride) offsets.insert(at);
  for (size_t at = 0; at < file.size(); at += std::max<size_t>(file.size() / 32, kPatchLength)) offsets.insert(at);
  for (size_t at : offsets) {
    const size_t length = std::min(kPatchLength, file.size() - at);
    std::vector<uint8_t> patch = {0, static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8),
                                  static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(length)};
    patch.insert(patch.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + length));
    WriteSeed(folder, "patch-" + std::to_string(at), patch);
  }
}

// Filters over the fuzz_filter_expression table (LName, FName, Age, Cols,
// Born, Starts, Seen, Active, Salary, Notes).
constexpr const char* kFilterSeeds[] = {
    "LName = 'Meyer'",
    "LName = 'Mey*' and Active = true",
    "(Age > 30) or (Salary <= 1000.5) and not Active",
    "Age between 18 and 65",
    "LName in ('Meyer', 'Dupont', '')",
    "LName like '%dup%'",
    "Notes like '%dup%'",
    "upper(FName) = 'ANNA' and lower(LName) <> 'x'",
    "substring(LName from 2 for 3) = 'eye'",
    "trim(both ' ' from FName) || LName = 'AnnaMeyer'",
    "Born >= '01/31/1999' and Born < '12/31/2030'",
    "Seen > '2001-02-03 04:05:06'",
    "Starts = '10:30:00'",
    "extract(year from Born) = 2000",
    "Age is null or LName is not null",
    "Cols * 2 + Age / 3 - 1 > -4",
    "cast(Age as varchar(10)) = '42'",
    "Salary = 3100.5e0",
    "FName <> \"Anna\"",
    "Active",
};

// Statements over the fuzz_sql_statement tables GAddress(ZIndex, LName,
// FName, Category, Marked, Born, Changed, Calls, Balance, Notes) and
// GCategory(Name, Rank).
constexpr const char* kSqlSeeds[] = {
    "SELECT * FROM GAddress WHERE Category LIKE 'Amis' AND Marked = true ORDER BY LName ASC NOCASE",
    "UPDATE GAddress SET Marked = :NewValue",
    "SELECT * FROM GAddress WHERE LName LIKE '%dup%' OR Notes LIKE '%dup%'",
    "SELECT LName, FName FROM GAddress WHERE Calls BETWEEN -3 AND 5 ORDER BY 2 DESC",
    "SELECT * FROM GAddress WHERE Category IN ('Amis', 'Travail') AND Born IS NOT NULL",
    "SELECT UPPER(LName) AS Name, SUBSTRING(FName FROM 1 FOR 2), EXTRACT(YEAR FROM Born) FROM GAddress",
    "SELECT a.LName, c.Rank FROM GAddress a INNER JOIN GCategory c ON a.Category = c.Name",
    "SELECT a.LName, c.Rank FROM GAddress a LEFT OUTER JOIN GCategory c ON a.Category = c.Name WHERE c.Rank IS NULL",
    "SELECT Category, COUNT(*), SUM(Balance), MIN(Born), MAX(LName) FROM GAddress GROUP BY Category HAVING COUNT(*) > 1",
    "SELECT DISTINCT Category FROM GAddress ORDER BY Category TOP 1",
    "SELECT LName FROM GAddress UNION ALL SELECT Name FROM GCategory",
    "SELECT * INTO MEMORY Copy FROM GAddress WHERE Marked = :Marked",
    "UPDATE GAddress SET Calls = Calls + 1, FName = UPPER(FName) WHERE ZIndex = ?",
    "UPDATE GAddress SET Category = c.Name FROM GCategory c WHERE GAddress.Calls > c.Rank",
    "DELETE FROM GAddress WHERE Marked = false AND LName <> :Name",
    "INSERT INTO GAddress (LName, FName, Category, Marked, Born) VALUES ('Neu', 'Eva', :Cat, true, '03/04/2005')",
    "INSERT INTO GCategory SELECT DISTINCT Category, 9 FROM GAddress",
    "SELECT COUNT(*) FROM GAddress WHERE Changed > '01/01/2000 10:00:00' AND Balance >= 0.5",
};

void WriteTextSeeds(const fs::path& folder, const char* const* texts, size_t count) {
  fs::create_directories(folder);
  for (size_t i = 0; i < count; ++i) {
    const std::string text = texts[i];
    WriteSeed(folder, "seed-" + std::to_string(i), std::vector<uint8_t>(text.begin(), text.end()));
  }
}

const char* const kDelimitedSeeds[] = {
    "Nom\tPr\xC3\xA9nom\r\nDurand\tZo\xC3\xA9\r\n",
    "a\t\"x\r\ny\"\t\"10%\"\r\n\r\nb\tc\t\n\"q\"\"\"\rlast",
    "First Name,Last Name,Birth Year,Birth Month,Birth Day,Notes\r\nMax,Muster,1977,2,31,\"a\r\nb\"\r\n",
    "Given Name,Family Name,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value\n"
    "Max,Muster,* Work,a@b.c ::: d@e.f,Mobile,123\n",
    "\xFF\xFE" "F\0i\0r\0s\0t\0,\0",
    "Zo\xE9;M\xFCller;\x80\r\n",
};

// Every file of <peer data>/csv as a seed of its own.
void CopyPeerSeeds(const fs::path& peerData, const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(peerData / "csv", error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    WriteSeed(folder, "peer-" + entry.path().filename().string(), bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <corpus folder> [<peer data folder>]\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  WriteSeeds(root / "fuzz_data_file", ".DAT", 768);   // field definitions
  WriteSeeds(root / "fuzz_index_file", ".IDX", 4096);  // index pages
  WriteSeeds(root / "fuzz_blob_file", ".BLB", 128);    // BLOB blocks of the seed table
  WriteTextSeeds(root / "fuzz_filter_expression", kFilterSeeds, std::size(kFilterSeeds));
  WriteTextSeeds(root / "fuzz_sql_statement", kSqlSeeds, std::size(kSqlSeeds));
  WriteTextSeeds(root / "fuzz_delimited_text", kDelimitedSeeds, std::size(kDelimitedSeeds));
  if (argc == 3) CopyPeerSeeds(argv[2], root / "fuzz_delimited_text");
  return 0;
}
