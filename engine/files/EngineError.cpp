/*
 * Turns an engine error code and its context texts into the exception the engine throws. A table
 * pairs each code with a message text and a string naming, in order, which context text fills each
 * %s. FormatEngineErrorMessage looks the code up, fills the placeholders through FormatText and
 * ContextText, caps the text and puts the code in front. The Throw helpers build a context from
 * their arguments and throw, and EngineCodeForErrno folds errno values into the operating-system
 * codes.
 */
#include "engine/files/EngineError.h"

#include <cerrno>
#include <cstring>

namespace vesk {
namespace {

// Each text's %s placeholders are filled, in order, from the context texts
// named by `args`: t table, f field, i index, m message.
struct ErrorText {
  uint16_t code;
  // Holds one letter per placeholder, read left to right alongside the text. With "fit", the first
  // %s gets the field name, the second the index name and the third the table name; an empty
  // string means the text has no placeholders.
  const char* args;
  const char* text;
};

// FormatEngineErrorMessage searches this table linearly by code. A code listed twice would always
// get its first entry, and a code not listed gets the generic text.
constexpr ErrorText kErrorTexts[] = {
    {VDB_BOF, "t", "Beginning of table '%s' unexpectedly encountered"},
    {VDB_EOF, "t", "End of table '%s' unexpectedly encountered"},
    {VDB_KEYORRECDELETED, "t",
     "Record has been changed or deleted by another user, session, or table cursor in the table '%s'"},
    {VDB_NOCURRREC, "t", "No current record in the table '%s'"},
    {VDB_RECNOTFOUND, "t", "Record not found in the table '%s'"},
    {VDB_ENDOFBLOB, "t", "End of blob data in the table '%s' reached prematurely"},
    {VDB_HEADERCORRUPT, "t", "Header information corrupt in the table '%s'"},
    {VDB_FILECORRUPT, "t", "Data record buffers corrupt in the table '%s'"},
    {VDB_MEMOCORRUPT, "t", "BLOB block buffers corrupt in the table '%s'"},
    {VDB_INDEXCORRUPT, "t", "Index page buffers corrupt in the table '%s'"},
    {VDB_READERR, "t", "Error reading from the table '%s'"},
    {VDB_WRITEERR, "t", "Error writing to the table '%s'"},
    {VDB_FILEDELETEFAIL, "t", "Cannot delete the table '%s'"},
    {VDB_FILENOACCESS, "t", "Error accessing header information for the table '%s'"},
    {VDB_RECTOOBIG, "t", "Maximum record size exceeded in the table '%s'"},
    {VDB_TABLEFULL, "t", "The table '%s' is full and cannot contain any more data"},
    {VDB_INTERNALLIMIT, "t", "Too many filters defined for the table '%s'"},
    {VDB_INDEXLIMIT, "t",
     "Maximum or minimum limits on number of indexes or fields in an index exceeded in the table '%s'"},
    {VDB_FLDLIMIT, "t",
     "Maximum or minimum limits on number of fields, auto-increment field value, or field size exceeded in the "
     "table '%s'"},
    {VDB_OPENBLOBLIMIT, "t", "Too many blobs opened in the table '%s'"},
    {VDB_BLOBLIMIT, "t", "Too many blob fields or invalid blob block size specified for the table '%s'"},
    {VDB_KEYVIOL, "it", "Duplicate key found in the index '%s' of the table '%s'"},
    {VDB_MINVALERR, "ft", "The value for the field '%s' in the table '%s' is below the minimum allowable value"},
    {VDB_MAXVALERR, "ft", "The value for the field '%s' in the table '%s' is above the maximum allowable value"},
    {VDB_REQDERR, "ft", "A value must be provided for the field '%s' in the table '%s'"},
    {VDB_OUTOFRANGE, "ft", "Invalid field number or name '%s' specified for the table '%s'"},
    {VDB_PRIMARYKEYREDEFINE, "t",
     "A primary index is already defined for the table '%s' and cannot be added again"},
    {VDB_INVALIDBLOBOFFSET, "t", "Invalid blob offset into the table '%s' specified"},
    {VDB_INVALIDFLDTYPE, "ft", "Invalid field definition specified for the field '%s' in the table '%s'"},
    {VDB_INVALIDVCHKSTRUCT, "ft",
     "Invalid default, min or max validity check, or expression specified for the field '%s' in the table '%s'"},
    {VDB_INDEXNAMEREQUIRED, "t", "The secondary index name is missing or not specified for the table '%s'"},
    {VDB_INVALIDPASSWORD, "t", "Password provided for the table '%s' is invalid"},
    {VDB_INVALIDINDEXNAME, "it", "Invalid secondary index name '%s' specified for the table '%s'"},
    {VDB_INVALIDIDXDESC, "fit", "Invalid field number '%s' specified in the index '%s' for the table '%s'"},
    {VDB_INVALIDKEY, "it", "Invalid key size specified in the index '%s' for the table '%s'"},
    {VDB_INDEXEXISTS, "it", "The secondary index '%s' already exists for the table '%s'"},
    {VDB_INVALIDBLOBLEN, "t", "Invalid blob length in the table '%s'"},
    {VDB_INVALIDBLOBHANDLE, "t", "Invalid blob handle for the table '%s' specified"},
    {VDB_TABLEOPEN, "t", "The table '%s' is already in use"},
    {VDB_INVALIDFIELDNAME, "ft", "Invalid or duplicate field name '%s' specified for the table '%s'"},
    {VDB_NOSUCHFILTER, "t", "Invalid filter handle specified for the table '%s'"},
    {VDB_INVALIDFILTER, "tm", "Filter error for the table '%s' - %s"},
    {VDB_INVALIDINDEXDELETE, "t", "The primary index cannot be removed from the table '%s'"},
    {VDB_LOCKED, "t", "The table '%s' is already locked by another user"},
    {VDB_UNLOCKFAILED, "t", "Cannot unlock table or record in the table '%s'"},
    {VDB_LOCKTIMEOUT, "t", "General lock failure with the table '%s'"},
    {VDB_NEEDEXCLACCESS, "t", "The table '%s' must be opened exclusively"},
    {VDB_RECLOCKFAILED, "t", "Record in the table '%s' is in use by another user"},
    {VDB_NOTSUFFTABLERIGHTS, "t", "Insufficient rights to the table '%s', a password is required"},
    {VDB_NOTABLOB, "ft", "Invalid blob field '%s' specified for the table '%s'"},
    {VDB_NOTINITIALIZED, "", "The database engine is not initialized"},
    {VDB_OSENOENT, "t", "Table '%s' does not exist"},
    {VDB_OSEMFILE, "t", "Too many operating system files open while attempting to open the table '%s'"},
    {VDB_OSEACCES, "t", "Access denied to table '%s'"},
    {VDB_OSEBADF, "t", "Invalid operating system file handle for the table '%s'"},
    {VDB_OSENOMEM, "", "There is insufficient operating system memory available for the current operation"},
    {VDB_OSEINVMEM, "t", "Invalid length for the in-memory table '%s'"},
    {VDB_OSENODEV, "t", "Access denied to logical operating system device for the table '%s'"},
    {VDB_OSENOTSAM, "t", "The table '%s' has been moved"},
    {VDB_OSUNKNOWN, "t", "An unknown operating system error occurred with the table '%s'"},
    {VDB_IMPORTERROR, "tm", "An error occurred during the import into the table '%s' - %s"},
    {VDB_EXPORTERROR, "tm", "An error occurred during the export from the table '%s' - %s"},
    {VDB_SQLPARSE, "m", "SQL error - %s"},
    {VDB_OLDVERSION, "t", "The table '%s' is not the correct version"},
    {VDB_SEARCHCOLREQD, "fit", "Invalid field '%s' specified for the index '%s' in the table '%s'"},
    {VDB_TABLEEXISTS, "t", "The table '%s' already exists"},
    {VDB_COMPRESS, "", "Error compressing data"},
    {VDB_UNCOMPRESS, "", "Error uncompressing data"},
    {VDB_CANNOTLOADLDDRV, "t", "The language driver for the table '%s' is not available or installed"},
};

// The cap applies to the formatted text only; the "VDB Engine Error # " prefix and the code are
// added after the cut and are not counted.
constexpr size_t kMaxMessageLength = 254;

const std::string& ContextText(char kind, const ErrorContext& context) {
  switch (kind) {
    case 'f': return context.fieldName;
    case 'i': return context.indexName;
    case 'm': return context.message;
    // Any letter other than f, i or m, including t, selects the table name.
    default: return context.tableName;
  }
}

std::string FormatText(const ErrorText& entry, const ErrorContext& context) {
  std::string out;
  const char* arg = entry.args;
  // Copies the text character by character, replacing each two-character %s with the next context
  // text. For VDB_KEYVIOL with index "ByName" and table "People", the result is "Duplicate key
  // found in the index 'ByName' of the table 'People'".
  for (const char* p = entry.text; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // Once the letters run out, any further %s is dropped rather than copied. The ++p below
      // skips its s either way, and a % not followed by s is copied as it is.
      if (*arg != '\0') out += ContextText(*arg++, context);
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

std::string FormatEngineErrorMessage(uint16_t code, const ErrorContext& context) {
  // An unlisted code keeps this text and still gets its number in front.
  std::string text = "An unknown error occurred";
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code == code) {
      text = FormatText(entry, context);
      break;
    }
  }
  // A long filter message or table name can push the text past the cap. resize then keeps the
  // first 254 characters and drops the rest, even in the middle of a name.
  if (text.size() > kMaxMessageLength) text.resize(kMaxMessageLength);
  return "VDB Engine Error # " + std::to_string(code) + " " + text;
}

// Bases are initialised before members, whatever order is written, so the message is formatted
// from `context` while it is still whole, before it is moved into context_.
EVdbEngineError::EVdbEngineError(uint16_t code, ErrorContext context, int osErrorCode)
    : std::runtime_error(FormatEngineErrorMessage(code, context)),
      code_(code),
      osErrorCode_(osErrorCode),
      context_(std::move(context)) {}

// Each helper fills only the context texts it takes; the rest stay empty, so a message text that
// names them shows ''.
void ThrowTableError(uint16_t code, const std::string& table) {
  ErrorContext context;
  context.tableName = table;
  throw EVdbEngineError(code, std::move(context));
}

void ThrowFieldError(uint16_t code, const std::string& table, const std::string& field) {
  ErrorContext context;
  context.tableName = table;
  context.fieldName = field;
  throw EVdbEngineError(code, std::move(context));
}

// `field` defaults to empty, and only message texts whose letters include f, such as
// VDB_INVALIDIDXDESC, show it.
void ThrowIndexError(uint16_t code, const std::string& table, const std::string& index, const std::string& field) {
  ErrorContext context;
  context.tableName = table;
  context.indexName = index;
  context.fieldName = field;
  throw EVdbEngineError(code, std::move(context));
}

// Several errno values share one code. Missing paths map to VDB_OSENOENT, descriptor-limit errors
// to VDB_OSEMFILE, and permission, read-only and busy errors to VDB_OSEACCES. Every value not
// listed, including 0, becomes VDB_OSUNKNOWN.
uint16_t EngineCodeForErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR: return VDB_OSENOENT;
    case EMFILE:
    case ENFILE: return VDB_OSEMFILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case EAGAIN:
    case ETXTBSY: return VDB_OSEACCES;
    case EBADF: return VDB_OSEBADF;
    case ENOMEM: return VDB_OSENOMEM;
    case ENODEV:
    case ENXIO: return VDB_OSENODEV;
    case EXDEV: return VDB_OSENOTSAM;
    default: return VDB_OSUNKNOWN;
  }
}

// Unlike the other helpers, this one keeps the errno value in the exception, where OsErrorCode
// returns it alongside the mapped code.
void ThrowOsError(int errnoValue, const std::string& table) {
  ErrorContext context;
  context.tableName = table;
  throw EVdbEngineError(EngineCodeForErrno(errnoValue), std::move(context), errnoValue);
}

}  // namespace vesk
