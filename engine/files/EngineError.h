#pragma once
// The one error type of the engine: every failure below the windows is an
// EVdbEngineError carrying a 16-bit code and the context texts that its
// message is formatted from ("VDB Engine Error # 9729 Duplicate key found in
// the index '' of the table 'GAddress'").

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vesk {

enum VdbErrorCode : uint16_t {
  VDB_BOF = 8705,
  VDB_EOF = 8706,
  VDB_KEYORRECDELETED = 8708,
  VDB_NOCURRREC = 8709,
  VDB_RECNOTFOUND = 8710,
  VDB_ENDOFBLOB = 8711,
  VDB_HEADERCORRUPT = 8961,
  VDB_FILECORRUPT = 8962,
  VDB_MEMOCORRUPT = 8963,
  VDB_INDEXCORRUPT = 8965,
  VDB_READERR = 9217,
  VDB_WRITEERR = 9218,
  VDB_FILEDELETEFAIL = 9220,
  VDB_FILENOACCESS = 9221,
  VDB_RECTOOBIG = 9477,
  VDB_TABLEFULL = 9479,
  VDB_INTERNALLIMIT = 9482,
  VDB_INDEXLIMIT = 9487,
  VDB_FLDLIMIT = 9492,
  VDB_OPENBLOBLIMIT = 9494,
  VDB_BLOBLIMIT = 9498,
  VDB_KEYVIOL = 9729,
  VDB_MINVALERR = 9730,
  VDB_MAXVALERR = 9731,
  VDB_REQDERR = 9732,
  VDB_OUTOFRANGE = 9985,
  VDB_PRIMARYKEYREDEFINE = 9993,
  VDB_INVALIDBLOBOFFSET = 9998,
  VDB_INVALIDFLDTYPE = 10000,
  VDB_INVALIDVCHKSTRUCT = 10006,
  VDB_INDEXNAMEREQUIRED = 10010,
  VDB_INVALIDPASSWORD = 10015,
  VDB_INVALIDINDEXNAME = 10022,
  VDB_INVALIDIDXDESC = 10023,
  VDB_INVALIDKEY = 10026,
  VDB_INDEXEXISTS = 10027,
  VDB_INVALIDBLOBLEN = 10029,
  VDB_INVALIDBLOBHANDLE = 10030,
  VDB_TABLEOPEN = 10031,
  VDB_INVALIDFIELDNAME = 10038,
  VDB_NOSUCHFILTER = 10050,
  VDB_INVALIDFILTER = 10051,
  VDB_INVALIDINDEXDELETE = 10055,
  VDB_LOCKED = 10241,
  VDB_UNLOCKFAILED = 10242,
  VDB_LOCKTIMEOUT = 10249,
  VDB_NEEDEXCLACCESS = 10253,
  VDB_RECLOCKFAILED = 10258,
  VDB_NOTSUFFTABLERIGHTS = 10498,
  VDB_NOTABLOB = 10753,
  VDB_NOTINITIALIZED = 10758,
  VDB_OSENOENT = 11010,
  VDB_OSEMFILE = 11012,
  VDB_OSEACCES = 11013,
  VDB_OSEBADF = 11014,
  VDB_OSENOMEM = 11016,
  VDB_OSEINVMEM = 11017,
  VDB_OSENODEV = 11023,
  VDB_OSENOTSAM = 11025,
  VDB_OSUNKNOWN = 11047,
  VDB_IMPORTERROR = 11300,
  VDB_EXPORTERROR = 11301,
  VDB_SQLPARSE = 11949,
  VDB_OLDVERSION = 12035,
  VDB_SEARCHCOLREQD = 12292,
  VDB_TABLEEXISTS = 13060,
  VDB_COMPRESS = 15001,
  VDB_UNCOMPRESS = 15002,
  VDB_CANNOTLOADLDDRV = 15878,
};

// Context texts of an error; each code's message uses the ones it names.
struct ErrorContext {
  std::string remoteServer;
  std::string userName;
  std::string databaseName;  // for local tables: the table's directory
  std::string tableName;     // without directory or extension
  std::string fieldName;
  std::string indexName;
  std::string message;       // free text: filter or SQL error
};

class EVdbEngineError : public std::runtime_error {
 public:
  EVdbEngineError(uint16_t code, ErrorContext context, int osErrorCode = 0);

  uint16_t ErrorCode() const { return code_; }
  int OsErrorCode() const { return osErrorCode_; }
  int SocketErrorCode() const { return 0; }
  const ErrorContext& Context() const { return context_; }

 private:
  uint16_t code_;
  int osErrorCode_;
  ErrorContext context_;
};

// "VDB Engine Error # <code> <text>", the text at most 254 characters.
std::string FormatEngineErrorMessage(uint16_t code, const ErrorContext& context);

// Short helpers for the common shapes of context.
[[noreturn]] void ThrowTableError(uint16_t code, const std::string& table);
[[noreturn]] void ThrowFieldError(uint16_t code, const std::string& table, const std::string& field);
[[noreturn]] void ThrowIndexError(uint16_t code, const std::string& table, const std::string& index,
                                  const std::string& field = {});

// Maps an errno value to the engine's code: ENOENT 11010, EMFILE 11012, EACCES 11013, ...
uint16_t EngineCodeForErrno(int errnoValue);
[[noreturn]] void ThrowOsError(int errnoValue, const std::string& table);

}  // namespace vesk
