#include "app/MessageList.h"

#include <QDir>
#include <stdexcept>
#include <string>

#include "app/TextFile.h"

namespace vesk {

bool TMessageList::LoadFile(const QString& path) {
  const auto text = ReadTextFile(path);
  if (!text) return false;
  lines_ = SplitLines(*text);
  return true;
}

void TMessageList::Load(const QString& path) {
  if (!LoadFile(path)) {
    throw std::runtime_error("Cannot open file \"" + QDir::toNativeSeparators(path).toStdString() + "\"");
  }
}

QString TMessageList::GetMessageText(unsigned char index) const {
  if (index >= lines_.size()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return lines_[index];
}

}  // namespace vesk
