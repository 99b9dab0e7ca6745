#pragma once

class QCoreApplication;

namespace quorvel
{

// Qt's own texts (file dialogs, the context menu of every text field, standard buttons) in
// Japanese: qtbase_ja from Qt's translations folder (Debian's qt6-translations-l10n). Without
// that package they quietly stay English. False when the translation was not found.
bool useJapaneseQtTexts(QCoreApplication &app);

} // namespace quorvel
