#pragma once
// Program messages of the text export and import.

namespace vesk {

inline constexpr int kMsgReplaceQuestion = 60;  // replace mode: go on?
inline constexpr int kMsgAddQuestion = 61;      // add mode: go on?
inline constexpr int kMsgYes = 62;              // a field with this text is true
inline constexpr int kMsgNo = 63;               // ... false
inline constexpr int kMsgImportDone = 64;       // "%s" lines read
inline constexpr int kMsgUnevenFields = 65;     // lines of different field counts
inline constexpr int kMsgExported = 163;        // "%s" records exported
inline constexpr int kMsgImportFault = 164;     // nothing imported: "%s" (the problem)
inline constexpr int kMsgExporting = 165;       // progress titles
inline constexpr int kMsgImporting = 166;
inline constexpr int kMsgCancelled = 167;
inline constexpr int kMsgReading = 168;

}  // namespace vesk
