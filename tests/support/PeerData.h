#pragma once
// Where the sample files other programs wrote lie: $VESK_PEER_DATA, else
// shared/peer-data beside the checkout (or beside its parent, for a work
// tree one level down). Tests read them in place and skip when absent.

#include <QDir>
#include <QString>

namespace vesk::testing {

// The folder `kind` ("vcard", "csv") of the peer samples, ending with '/';
// empty when there is none.
inline QString PeerDataFolder(const QString& kind) {
  QStringList roots;
  if (qEnvironmentVariableIsSet("VESK_PEER_DATA")) roots << qEnvironmentVariable("VESK_PEER_DATA");
  roots << QStringLiteral(VESK_SOURCE_DIR "/../shared/peer-data") << QStringLiteral(VESK_SOURCE_DIR "/../../shared/peer-data");
  for (const QString& root : roots) {
    const QDir folder(QDir(root).filePath(kind));
    if (folder.exists()) return folder.absolutePath() + u'/';
  }
  return {};
}

}  // namespace vesk::testing
