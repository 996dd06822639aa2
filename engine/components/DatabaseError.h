#pragma once
// The error of the data-set framework: misuse of a data set, a field or a
// data source (wrong state, unknown field, value of the wrong shape). Errors
// of the engine beneath (EVdbEngineError) pass through the framework untouched.

#include <stdexcept>
#include <string>

namespace vesk {

class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The framework's standard messages.
inline constexpr const char* kNotEditingMessage = "Dataset not in edit or insert mode";
inline constexpr const char* kClosedDataSetMessage = "Cannot perform this operation on a closed dataset";
inline constexpr const char* kOpenDataSetMessage = "Cannot perform this operation on an open dataset";
inline constexpr const char* kEmptyDataSetMessage = "Cannot perform this operation on an empty dataset";
inline constexpr const char* kReadOnlyDataSetMessage = "Cannot modify a read-only dataset";
inline constexpr const char* kCircularDataLinkMessage = "Circular datalinks are not allowed";

inline std::string FieldNotFoundMessage(const std::string& name) { return "Field '" + name + "' not found"; }
inline std::string FieldRequiredMessage(const std::string& name) { return "Field '" + name + "' must have a value"; }
inline std::string FieldReadOnlyMessage(const std::string& name) { return "Field '" + name + "' cannot be modified"; }
inline std::string DuplicateFieldMessage(const std::string& name) { return "Duplicate field name '" + name + "'"; }

}  // namespace vesk
