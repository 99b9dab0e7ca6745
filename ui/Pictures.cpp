#include "ui/Pictures.h"

#include "ui/Form.h"

#include <QApplication>
#include <QToolTip>

// The resources live in a static library: register them before first use.
static void initAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace quorvel
{

namespace
{
void ensureAssets()
{
    static const bool done = (initAssets(), true);
    (void)done;
}
} // namespace

QString statusPicturePath(int number)
{
    // Pictures that several points share are stored once.
    static const char *const files[19] = {
        nullptr,    "globe",        "pc-loopback",   "pc",           "pc",
        "router",   "printer",      "globe-alarm",   "pc-alarm",     "pc-alarm",
        "pc-alarm", "router-alarm", "printer-alarm", "globe-grey",   "pc-grey",
        "pc-grey",  "pc-grey",      "router-grey",   "printer-grey",
    };
    if (number < 1 || number > 18)
        return QString();
    return QStringLiteral(":/pictures/%1.xpm").arg(QLatin1String(files[number]));
}

QPixmap statusPicture(int number)
{
    ensureAssets();
    return QPixmap(statusPicturePath(number));
}

QFont uiFont(double pointSize)
{
    QFont f(QStringLiteral("MS UI Gothic"));
    f.setPointSizeF(pointSize);
    return f;
}

QStringList japaneseFaces()
{
    // MS UI Gothic is proportional: IPAPGothic is the proportional face of the IPA
    // package, IPAGothic its fixed-pitch one and only the last resort.
    return {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"),
            QStringLiteral("IPAGothic")};
}

void useJapaneseFonts()
{
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), japaneseFaces());
    // One face for everything the program shows: what does not set a font of its own (the
    // message boxes, small dialogs, Qt's file dialog and menus) takes the application's, and
    // fontconfig's sans-serif for Japanese may well be a fixed-pitch face.
    QApplication::setFont(uiFont(9));
    // Tooltips (the tray icon's, the time lines') in the face of the windows.
    QToolTip::setFont(uiFont(9));
}

QIcon applicationIcon()
{
    ensureAssets();
    return QIcon(QStringLiteral(":/pictures/quorvel.xpm"));
}

} // namespace quorvel
