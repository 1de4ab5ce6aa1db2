// SPDX-License-Identifier: MIT
// zarvin-make-resources OUTDIR FONTFILE
// Draws the player's pictures into OUTDIR: buttons/*.png, icon.png (the window icon),
// about.bmp, and the resource collection zarvin_resources.qrc that lists them; and the
// desktop's icons, hicolor/SIZExSIZE/apps/zarvin.png at every size of kIconSizes.
// FONTFILE is the TrueType font of the about picture's letters; it is loaded from
// that file so that the picture does not depend on the fonts a machine happens to have.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <cstdio>

#include "about_picture.h"
#include "app_icon.h"
#include "bitmap_file.h"
#include "button_pictures.h"

using namespace zarvin::resources;

namespace {

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

QImage ToImage(const PixelGrid& grid) {
    QImage image(grid.Width(), grid.Height(), QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (const Rgb& c : ButtonPalette()) colours.append(qRgb(c.r, c.g, c.b));
    image.setColorTable(colours);
    for (int y = 0; y < grid.Height(); ++y)
        for (int x = 0; x < grid.Width(); ++x) image.setPixel(x, y, grid.At(x, y));
    return image;
}

int Fail(const QString& what) {
    std::fprintf(stderr, "zarvin-make-resources: %s\n", qPrintable(what));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) return Fail("usage: zarvin-make-resources OUTDIR FONTFILE");
    const QDir out(args[1]);
    if (!out.mkpath(QStringLiteral("buttons")))
        return Fail("cannot create " + out.filePath("buttons"));

    const int fontId = QFontDatabase::addApplicationFont(args[2]);
    if (fontId < 0) return Fail("cannot load the font " + args[2]);
    const QString family = QFontDatabase::applicationFontFamilies(fontId).value(0);

    QStringList files;
    for (const ButtonPicture& button : MakeButtonPictures()) {
        const QString name =
            QStringLiteral("buttons/%1.png").arg(QString::fromStdString(button.name));
        if (!ToImage(button.pixels).save(out.filePath(name), "PNG"))
            return Fail("cannot write " + name);
        files << name;
    }
    if (!MakeAppIcon(256).save(out.filePath("icon.png"), "PNG"))
        return Fail("cannot write icon.png");
    files << "icon.png";
    for (const int size : kIconSizes) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        if (!out.mkpath(folder) ||
            !MakeAppIcon(size).save(out.filePath(folder + "/zarvin.png"), "PNG"))
            return Fail("cannot write " + folder + "/zarvin.png");
    }
    const std::vector<std::uint8_t> bmp = EncodeBitmapFile(MakeAboutPicture(family));
    if (!WriteBytes(out.filePath("about.bmp"), QByteArray(reinterpret_cast<const char*>(bmp.data()),
                                                          static_cast<qsizetype>(bmp.size()))))
        return Fail("cannot write about.bmp");
    files << "about.bmp";

    QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/zarvin\">\n";
    for (const QString& f : files) qrc += "  <file>" + f.toUtf8() + "</file>\n";
    qrc += "</qresource>\n</RCC>\n";
    if (!WriteBytes(out.filePath("zarvin_resources.qrc"), qrc))
        return Fail("cannot write the .qrc");
    return 0;
}
