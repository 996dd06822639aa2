// Label sheets and envelopes shipped with the installation, in millimetres.

#include "data/ShippedRows.h"

namespace vesk {

namespace {

constexpr const char* kFontName = "DejaVu Sans";

// One A4 portrait label sheet. The labels fill the width between equal left
// and right margins, so the margin is half of what the columns leave free;
// the top margin centres the rows on the 297 mm page.
struct LabelSheet {
  const char* height;
  const char* rows;
  const char* cols;
  const char* topMargin;
  const char* leftMargin;
};

constexpr LabelSheet kLabelSheets[] = {
    {"38.1", "7", "2", "15.15", "4.65"},  // 99.1 × 38.1, 14 a sheet
    {"38.1", "7", "3", "15.15", "7.25"},  // 63.5 × 38.1, 21 a sheet
    {"37", "8", "3", "0.5", "0"},         // 70 × 37, 24 a sheet
    {"37", "8", "2", "0.5", "0"},         // 105 × 37, 16 a sheet
    {"29.7", "10", "3", "0", "0"},        // 70 × 29.7, 30 a sheet
    {"67.7", "4", "2", "13.1", "4.65"},   // 99.1 × 67.7, 8 a sheet
    {"33.9", "8", "3", "12.9", "7.25"},   // 63.5 × 33.9, 24 a sheet
    {"25.4", "11", "3", "8.8", "0"},      // 70 × 25.4, 33 a sheet
    {"93.1", "3", "2", "8.85", "4.65"},   // 99.1 × 93.1, 6 a sheet
};

// One envelope, Length along its long side and Width along the short one.
// The window is 100 × 45 mm, 20 mm from the right edge and 15 mm from the
// bottom (on C4, 24 mm: the furthest the vertical shift of 50 mm reaches);
// the address block starts at the middle of the envelope, so the shifts
// move it to about 5 mm inside the window's top left corner.
struct Envelope {
  const char* index;  // picture of the format
  const char* length;
  const char* width;
  const char* posV;
  const char* posH;
  const char* frameLeft;
  const char* frameTop;
};

constexpr Envelope kEnvelopes[] = {
    {"1", "220", "110", "0", "-5", "100", "50"},    // DL
    {"2", "229", "162", "26", "0", "109", "102"},   // C5
    {"3", "162", "114", "2", "-34", "42", "54"},    // C6
    {"4", "324", "229", "50", "47", "204", "160"},  // C4
};

}  // namespace

TShippedRows LabelFormatRows() {
  TShippedRows rows;
  for (const LabelSheet& sheet : kLabelSheets) {
    rows.push_back({{"Height", sheet.height},
                    {"Rows", sheet.rows},
                    {"Cols", sheet.cols},
                    {"Orientation", "p"},
                    {"TopMargin", sheet.topMargin},
                    {"LeftMargin", sheet.leftMargin},
                    {"FontName", kFontName},
                    {"FontColor", "0"},
                    {"FontSize", "10"},
                    {"FontBold", "false"},
                    {"FontItalic", "false"},
                    {"PosV", "0"},
                    {"PosH", "0"}});
  }
  return rows;
}

TShippedRows EnvelopeFormatRows() {
  TShippedRows rows;
  for (const Envelope& envelope : kEnvelopes) {
    rows.push_back({{"Index", envelope.index},       {"Length", envelope.length},   {"Width", envelope.width},
                    {"PosV", envelope.posV},         {"PosH", envelope.posH},       {"FrameLeft", envelope.frameLeft},
                    {"FrameTop", envelope.frameTop}, {"FrameWidth", "100"},         {"FrameHeight", "45"},
                    {"SenderFontName", kFontName},   {"SenderFontSize", "9"},       {"SenderFontColor", "0"},
                    {"SenderFontBold", "false"},     {"SenderFontItalic", "false"}, {"AdrFontName", kFontName},
                    {"AdrFontSize", "11"},           {"AdrFontColor", "0"},         {"AdrFontBold", "false"},
                    {"AdrFontItalic", "false"},      {"InclSender", "true"},        {"InclLogo", "false"}});
  }
  return rows;
}

}  // namespace vesk
