// The artwork panel, offscreen, driven through its own slots and the grid's
// data source, delegate and drop target: what it shows, adding and dropping
// (order, fitting, bytes kept or encoded, files refused), moving, removing,
// the write-back rule, dragging out into the private folder, apply-to-all
// through a real save-all, and the layout in both languages. Pictures on disk
// are read back with the engine and with mutagen.
#include <QCheckBox>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "TestSupport.h"
#include "app/MainWndController.h"
#include "editing/KQConfirmExportWndCtl.h"
#include "editing/SaveKeys.h"
#include "library/KQLibraryViewController.h"
#include "online/ArtworkImages.h"
#include "online/KQArtworkViewController.h"
#include "platform/Alert.h"
#include "platform/Desktop.h"
#include "platform/FilePanel.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "support/GlobalFun.h"

using namespace Qt::StringLiterals;

namespace {

QImage flatImage(QSize size, QColor colour, bool seeThroughCorner = false)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    if (seeThroughCorner) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(0, 0, size.width() / 4, size.height() / 4, Qt::transparent);
    }
    return image;
}

OrvaPicture jpegPicture(QColor colour, QSize size = QSize(64, 64))
{
    OrvaPicture p;
    p.data = GlobalFun::imageDataRepresentationOfType(flatImage(size, colour), u"jpg"_s);
    p.mimeType = u"image/jpeg"_s;
    return p;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QSize decodedSize(const QByteArray &bytes) { return QImage::fromData(bytes).size(); }

// CRC-32 of PNG chunks, to forge a header.
quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xffffffffu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A tiny PNG file whose header claims 60000 x 60000 pixels (14 GB decoded).
QByteArray pngBomb()
{
    auto chunk = [](const QByteArray &type, const QByteArray &body) {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        s << quint32(body.size());
        out += type + body;
        QByteArray crc;
        QDataStream c(&crc, QIODevice::WriteOnly);
        c << crc32(type + body);
        return out + crc;
    };
    QByteArray ihdr;
    QDataStream h(&ihdr, QIODevice::WriteOnly);
    h << quint32(60000) << quint32(60000) << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr)
           + chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", {});
}

// The pictures mutagen reads from each file: "mime sha1" lines in order.
bool haveMutagen() { return QProcess::execute(u"/usr/bin/python3"_s, {u"-c"_s, u"import mutagen"_s}) == 0; }
QMap<QString, QStringList> mutagenPictures(const QStringList &paths)
{
    QProcess p;
    p.start(u"/usr/bin/python3"_s, QStringList{QStringLiteral(VELMORA_MUTAGEN_PICTURES)} + paths);
    QMap<QString, QStringList> out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return out;
    const QJsonObject all = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QString &path : paths) {
        QStringList lines;
        const QJsonValue v = all.value(path);
        if (!v.isArray()) {
            lines << u"error"_s;
        } else {
            for (const QJsonValue &pic : v.toArray())
                lines << pic[u"mime"_s].toString() + u' ' + pic[u"sha1"_s].toString();
        }
        out.insert(path, lines);
    }
    return out;
}
QString line(const OrvaPicture &p)
{
    return p.mimeType + u' ' + QString::fromLatin1(QCryptographicHash::hash(p.data, QCryptographicHash::Sha1).toHex());
}

// A drop of local files on the grid, as a file manager sends it.
bool dropFiles(ImageBrowserView *grid, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPoint at = grid->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &drop);
    return drop.isAccepted();
}

}  // namespace

class TestArtwork : public QObject {
    Q_OBJECT

    std::unique_ptr<TempPreferences> mPrefs;
    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<QTemporaryDir> mRuntime;
    std::unique_ptr<KQArtworkViewController> mPanel;

    QString path(const QString &name) const { return mDir->filePath(name); }

    // A copy of a fixture holding these pictures, opened through the engine.
    OrvaAudioFilePtr audioWith(const QList<OrvaPicture> &pictures, const QString &name = u"Song.mp3"_s)
    {
        const QString ext = QFileInfo(name).suffix();
        const QString target = TestSupport::copyFixture(u"sample."_s + ext, mDir->path(), name);
        if (target.isEmpty())
            return nullptr;
        if (!pictures.isEmpty()) {
            auto f = OrvaAudioFileMgr::createAudioFileWithPath(target);
            if (!f)
                return nullptr;
            QString error;
            f->setAlbumImg(pictures);
            if (!f->saveNew(target, &error))
                return nullptr;
        }
        return OrvaAudioFileMgr::createAudioFileWithPath(target);
    }

    QString imageFile(const QString &name, QSize size, QColor colour, const char *format, bool seeThrough = false)
    {
        const QString p = path(name);
        QImage image = flatImage(size, colour, seeThrough);
        if (!image.save(p, format))
            return {};
        return p;
    }

    QList<QByteArray> shownBytes() const
    {
        QList<QByteArray> out;
        for (const auto &photo : mPanel->aryPhotos())
            out << photo->image.data;
        return out;
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(TestSupport::fixture(u"sample.mp3"_s)))
            QSKIP("fixtures were not generated");
        // Drags out go below the runtime folder: a private one for the test.
        mRuntime = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::setPermissions(mRuntime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime->path()));
    }

    void init()
    {
        L10n::install(u"en"_s);
        mPrefs = std::make_unique<TempPreferences>();
        Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
        mDir = std::make_unique<QTemporaryDir>();
        mPanel = std::make_unique<KQArtworkViewController>();
        mPanel->resize(640, 480);
    }
    void cleanup()
    {
        mPanel.reset();
        mDir.reset();
        mPrefs.reset();
    }

    // --- what is shown ------------------------------------------------------

    void states_data()
    {
        QTest::addColumn<int>("images");  // -1: no item shown
        QTest::addColumn<QString>("tips");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("addAndApplyAll");
        QTest::newRow("no item") << -1 << u"no_artwork"_s << false << false;
        QTest::newRow("item without images") << 0 << u"no_artwork"_s << false << true;
        QTest::newRow("item with two images") << 2 << u"n_artwork"_s << true << true;
    }
    void states()
    {
        QFETCH(int, images);
        QFETCH(QString, tips);
        QFETCH(bool, remove);
        QFETCH(bool, addAndApplyAll);
        OrvaAudioFilePtr file;
        if (images >= 0) {
            QList<OrvaPicture> pics;
            for (int i = 0; i < images; ++i)
                pics << jpegPicture(QColor::fromHsv(i * 90, 200, 200));
            file = audioWith(pics);
            QVERIFY(file);
        }
        mPanel->flushWithAudioItem(file);
        const QString expected =
            tips == u"n_artwork"_s ? L10n::text("n_artwork").arg(images) : L10n::text("no_artwork");
        QCOMPARE(mPanel->lblTips->text(), expected);
        QVERIFY(expected != tips);  // the table has the key
        QCOMPARE(mPanel->btnRemove->isEnabled(), remove);
        QCOMPARE(mPanel->btnAdd->isEnabled(), addAndApplyAll);
        QCOMPARE(mPanel->chkApplyAll->isEnabled(), addAndApplyAll);
        // A grid with images always has one selected.
        QCOMPARE(mPanel->imgBrowser()->selectionIndexes().isEmpty(), images <= 0);
        if (file)
            QCOMPARE(file->status(), int(OrvaAudioFile::StatusSaved));  // showing is no edit
    }

    // The file's images in order, identified by its path; thumbnails are
    // made at thumbnail size off the main thread. A later flush shows what
    // the engine holds now (a download put a cover in), with new identifiers.
    void showsTheFilesImages()
    {
        const QList<OrvaPicture> pics{jpegPicture(Qt::red, {3000, 3000}), jpegPicture(Qt::blue, {400, 200})};
        OrvaAudioFilePtr file = audioWith(pics);
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        QCOMPARE(shownBytes(), (QList<QByteArray>{pics[0].data, pics[1].data}));
        const QString first = mPanel->aryPhotos()[0]->imageIdentifier;
        for (const auto &photo : mPanel->aryPhotos())
            QVERIFY2(QRegularExpression(u"^%1_\\d+$"_s.arg(QRegularExpression::escape(file->filePath())))
                         .match(photo->imageIdentifier)
                         .hasMatch(),
                     qPrintable(photo->imageIdentifier));
        QTRY_VERIFY_WITH_TIMEOUT(mPanel->thumbnailsReady(), 10000);
        const int edge = mPanel->thumbnailEdge();
        QCOMPARE(mPanel->aryPhotos()[0]->pixelSize, QSize(3000, 3000));
        QCOMPARE(mPanel->aryPhotos()[0]->thumbnail.size(), QSize(edge, edge));
        QCOMPARE(mPanel->aryPhotos()[1]->thumbnail.size(), QSize(400, 200).scaled(edge, edge, Qt::KeepAspectRatio));
        QCOMPARE(mPanel->aryPhotos()[1]->imageTitle(), QString());

        file->setAlbumImg({jpegPicture(Qt::green), pics[0], pics[1]});
        mPanel->flushWithAudioItem(file);
        QCOMPARE(mPanel->aryPhotos().size(), 3);
        QCOMPARE(mPanel->lblTips->text(), L10n::text("n_artwork").arg(3));
        QSet<QString> ids;
        for (const auto &photo : mPanel->aryPhotos())
            ids.insert(photo->imageIdentifier);
        QCOMPARE(ids.size(), 3);
        QVERIFY(!ids.contains(first));
    }

    // --- adding and dropping -------------------------------------------------

    void dropsGoFirstInReverseOrder()
    {
        OrvaAudioFilePtr file = audioWith({jpegPicture(Qt::gray)});
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        const QStringList files{imageFile(u"a.png"_s, {30, 30}, Qt::red, "png"),
                                imageFile(u"b.png"_s, {30, 30}, Qt::green, "png"),
                                imageFile(u"c.png"_s, {30, 30}, Qt::blue, "png")};
        QVERIFY(dropFiles(mPanel->imgBrowser(), files));
        const QList<QByteArray> shown = shownBytes();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0], readBytes(files[2]));
        QCOMPARE(shown[1], readBytes(files[1]));
        QCOMPARE(shown[2], readBytes(files[0]));
        QCOMPARE(shown[3], file->albumImg().first().data);
        QCOMPARE(file->status(), int(OrvaAudioFile::StatusModified));
        // The dropped file's path and two counter values.
        const QRegularExpression dropped(u"^%1_(\\d+)_(\\d+)$"_s.arg(QRegularExpression::escape(files[2])));
        const auto m = dropped.match(mPanel->aryPhotos()[0]->imageIdentifier);
        QVERIFY2(m.hasMatch(), qPrintable(mPanel->aryPhotos()[0]->imageIdentifier));
        QCOMPARE(m.captured(2).toInt(), m.captured(1).toInt() + 1);
        QVERIFY(!mPanel->aryPhotos()[0]->thumbnail.isNull());  // made with the image
    }

    void dropWithoutItemIsRefused()
    {
        mPanel->flushWithAudioItem(nullptr);
        QVERIFY(!dropFiles(mPanel->imgBrowser(), {imageFile(u"a.png"_s, {30, 30}, Qt::red, "png")}));
        QVERIFY(mPanel->aryPhotos().isEmpty());
    }

    // What goes into the file: the user's bytes for a JPEG or PNG at its own
    // size, else an encoding (JPEG, PNG when see-through) of the image.
    void whatIsStored_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("seeThrough");
        QTest::addColumn<QSize>("storedSize");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<bool>("sameBytes");
        QTest::newRow("dropped 2000 x 1000 is fitted")
            << true << u"wide.jpg"_s << QSize(2000, 1000) << false << QSize(1280, 640) << u"image/jpeg"_s << false;
        QTest::newRow("added 2000 x 1000 keeps its size")
            << false << u"wide.jpg"_s << QSize(2000, 1000) << false << QSize(2000, 1000) << u"image/jpeg"_s << true;
        QTest::newRow("dropped small PNG kept")
            << true << u"small.png"_s << QSize(800, 600) << false << QSize(800, 600) << u"image/png"_s << true;
        QTest::newRow("dropped see-through PNG fitted stays PNG")
            << true << u"clear.png"_s << QSize(1000, 2600) << true << QSize(492, 1280) << u"image/png"_s << false;
        QTest::newRow("added TIFF as JPEG")
            << false << u"scan.tiff"_s << QSize(300, 200) << false << QSize(300, 200) << u"image/jpeg"_s << false;
        QTest::newRow("added see-through ICO as PNG")
            << false << u"icon.ico"_s << QSize(64, 64) << true << QSize(64, 64) << u"image/png"_s << false;
        QTest::newRow("dropped BMP as JPEG")
            << true << u"old.bmp"_s << QSize(100, 80) << false << QSize(100, 80) << u"image/jpeg"_s << false;
    }
    void whatIsStored()
    {
        QFETCH(bool, drop);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, seeThrough);
        QFETCH(QSize, storedSize);
        QFETCH(QString, mime);
        QFETCH(bool, sameBytes);
        OrvaAudioFilePtr file = audioWith({});
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        const QByteArray format = QFileInfo(name).suffix().toLatin1();
        const QString source = imageFile(name, size, QColor(120, 60, 200), format.constData(), seeThrough);
        QVERIFY(!source.isEmpty());
        if (drop) {
            QVERIFY(dropFiles(mPanel->imgBrowser(), {source}));
        } else {
            ScriptedFilePanels panels;
            panels.answer({source});
            mPanel->addAlbumImgDown();
            QCOMPARE(panels.count(), 1);
        }
        QCOMPARE(mPanel->aryPhotos().size(), 1);
        const auto &photo = mPanel->aryPhotos().first();
        QCOMPARE(photo->image.mimeType, mime);
        QCOMPARE(photo->image.data == readBytes(source), sameBytes);
        QCOMPARE(decodedSize(photo->image.data), storedSize);
        QCOMPARE(photo->pixelSize, storedSize);
        if (!drop)
            QVERIFY(photo->imageIdentifier.startsWith(u"111_"_s));
        QCOMPARE(file->status(), int(OrvaAudioFile::StatusModified));
    }

    void openDialogAsksForImages()
    {
        OrvaAudioFilePtr file = audioWith({jpegPicture(Qt::gray)});
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        ScriptedFilePanels panels;
        panels.answer(
            {imageFile(u"a.png"_s, {20, 20}, Qt::red, "png"), imageFile(u"b.jpg"_s, {20, 20}, Qt::blue, "jpg")});
        panels.cancel();
        mPanel->addAlbumImgDown();
        const FilePanelRequest &r = panels.asked().first();
        QVERIFY(r.chooseFiles && !r.chooseFolders && r.multiple);
        QCOMPARE(r.message, L10n::text("TipAddCoverImg"));
        for (const char *type : {"png", "jpg", "tiff", "ico", "icns"})
            QVERIFY2(r.fileTypes.contains(QLatin1String(type)), type);
        // Each at the front in turn: b, a, then what was there.
        QCOMPARE(shownBytes().value(0), readBytes(path(u"b.jpg"_s)));
        QCOMPARE(shownBytes().value(1), readBytes(path(u"a.png"_s)));
        QCOMPARE(shownBytes().size(), 3);
        // Cancel changes nothing.
        file->setStatus(OrvaAudioFile::StatusSaved);
        mPanel->addAlbumImgDown();
        QCOMPARE(shownBytes().size(), 3);
        QCOMPARE(file->status(), int(OrvaAudioFile::StatusSaved));
        // No item: no dialog.
        mPanel->flushWithAudioItem(nullptr);
        mPanel->addAlbumImgDown();
        QCOMPARE(panels.count(), 2);
    }

    // Files that are no image, or too large to decode, are left out and the
    // status line names them; the good ones are still taken.
    void refusedFilesAreNamed_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::newRow("added") << false;
        QTest::newRow("dropped") << true;
    }
    void refusedFilesAreNamed()
    {
        QFETCH(bool, drop);
        OrvaAudioFilePtr file = audioWith({});
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        QVERIFY(writeBytes(path(u"notes.png"_s), "this is text, not a picture"));
        QVERIFY(writeBytes(path(u"bomb.png"_s), pngBomb()));
        QVERIFY(
            writeBytes(path(u"cut.jpg"_s), readBytes(imageFile(u"whole.jpg"_s, {64, 64}, Qt::red, "jpg")).left(20)));
        const QString good = imageFile(u"good.png"_s, {20, 20}, Qt::red, "png");
        const QStringList files{path(u"notes.png"_s), good, path(u"bomb.png"_s), path(u"cut.jpg"_s), mDir->path()};
        if (drop) {
            QVERIFY(dropFiles(mPanel->imgBrowser(), files));
        } else {
            ScriptedFilePanels panels;
            panels.answer(files);
            mPanel->addAlbumImgDown();
        }
        QCOMPARE(shownBytes(), QList<QByteArray>{readBytes(good)});
        const QString tips = mPanel->lblTips->text();
        QVERIFY2(tips.startsWith(L10n::text("n_artwork").arg(1)), qPrintable(tips));
        QVERIFY2(tips.contains(L10n::text("artwork_not_image").arg(u"notes.png"_s)), qPrintable(tips));
        QVERIFY2(tips.contains(L10n::text("artwork_too_large").arg(u"bomb.png"_s)), qPrintable(tips));
        QVERIFY2(tips.contains(L10n::text("artwork_not_image").arg(u"cut.jpg"_s)), qPrintable(tips));
        QVERIFY2(tips.contains(L10n::text("artwork_not_image").arg(QFileInfo(mDir->path()).fileName())),
                 qPrintable(tips));
        // The note belongs to that add: showing the file again drops it.
        mPanel->flushWithAudioItem(file);
        QCOMPARE(mPanel->lblTips->text(), L10n::text("no_artwork"));
    }

    // --- moving and removing -----------------------------------------------------

    void moves_data()
    {
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("order");
        QTest::newRow("0 and 1 to 3") << QList<int>{0, 1} << 3 << u"CABD"_s;
        QTest::newRow("last to the front") << QList<int>{3} << 0 << u"DABC"_s;
        QTest::newRow("first to the end") << QList<int>{0} << 4 << u"BCDA"_s;
        QTest::newRow("apart, into the middle") << QList<int>{1, 3} << 2 << u"ABDC"_s;
        QTest::newRow("given out of order") << QList<int>{3, 1} << 0 << u"BDAC"_s;
        QTest::newRow("onto itself") << QList<int>{2} << 2 << u"ABCD"_s;
    }
    void moves()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(int, destination);
        QFETCH(QString, order);
        const QList<OrvaPicture> pics{jpegPicture(Qt::red), jpegPicture(Qt::green), jpegPicture(Qt::blue),
                                      jpegPicture(Qt::yellow)};
        OrvaAudioFilePtr file = audioWith(pics);
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        QVERIFY(mPanel->imageBrowserMoveItemsAtIndexesToIndex(mPanel->imgBrowser(), indexes, destination));
        QString got;
        for (const QByteArray &b : shownBytes())
            got += QChar(char16_t(u'A' + pics.indexOf(OrvaPicture{b, u"image/jpeg"_s, 3, {}})));
        QCOMPARE(got, order);
        QCOMPARE(file->status(), int(OrvaAudioFile::StatusModified));
        // Written back in grid order.
        mPanel->serializeToAudioItem();
        QString stored;
        for (const OrvaPicture &p : file->albumImg())
            stored += QChar(char16_t(u'A' + pics.indexOf(p)));
        QCOMPARE(stored, order);
    }

    void removing()
    {
        const QList<OrvaPicture> pics{jpegPicture(Qt::red), jpegPicture(Qt::green), jpegPicture(Qt::blue)};
        OrvaAudioFilePtr file = audioWith(pics);
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        ImageBrowserView *grid = mPanel->imgBrowser();
        // The button removes the selection; the grid keeps one selected.
        grid->setSelectionIndexes({1});
        mPanel->removeAlbumImgDown();
        QCOMPARE(shownBytes(), (QList<QByteArray>{pics[0].data, pics[2].data}));
        QCOMPARE(file->status(), int(OrvaAudioFile::StatusModified));
        QCOMPARE(grid->selectionIndexes().size(), 1);
        // The delete key removes what is selected.
        grid->setSelectionIndexes({0, 1});
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Delete);
        QVERIFY(mPanel->aryPhotos().isEmpty());
        QCOMPARE(mPanel->lblTips->text(), L10n::text("no_artwork"));
        QVERIFY(!mPanel->btnRemove->isEnabled());
        mPanel->removeAlbumImgDown();  // nothing selected: nothing happens
        QVERIFY(mPanel->aryPhotos().isEmpty());
    }

    // Every image removed and the file saved: none left on disk, by the
    // engine and by mutagen, for formats that keep pictures differently.
    void removingAllThenSavingEmptiesTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mp3") << u"Song.mp3"_s;
        QTest::newRow("flac") << u"Song.flac"_s;
        QTest::newRow("m4a") << u"Song.m4a"_s;
    }
    void removingAllThenSavingEmptiesTheFile()
    {
        QFETCH(QString, name);
        OrvaAudioFilePtr file = audioWith({jpegPicture(Qt::red), jpegPicture(Qt::blue)}, name);
        QVERIFY(file);
        QCOMPARE(file->albumImg().size(), 2);
        mPanel->flushWithAudioItem(file);
        mPanel->imgBrowser()->setSelectionIndexes({0, 1});
        mPanel->removeAlbumImgDown();
        mPanel->serializeToAudioItem();
        QString error;
        QVERIFY2(file->saveNew(file->filePath(), &error), qPrintable(error));
        QVERIFY(OrvaAudioFileMgr::createAudioFileWithPath(file->filePath())->albumImg().isEmpty());
        if (!haveMutagen())
            QSKIP("python3-mutagen is not installed: the peer check did not run");
        QCOMPARE(mutagenPictures({file->filePath()}).value(file->filePath()), QStringList());
    }

    // Edits reach the file only when it is marked modified.
    void writesBackOnlyWhenModified_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("left");
        QTest::newRow("modified") << int(OrvaAudioFile::StatusModified) << 1;
        QTest::newRow("saved") << int(OrvaAudioFile::StatusSaved) << 2;
        QTest::newRow("missing") << int(OrvaAudioFile::StatusMissing) << 2;
    }
    void writesBackOnlyWhenModified()
    {
        QFETCH(int, status);
        QFETCH(int, left);
        OrvaAudioFilePtr file = audioWith({jpegPicture(Qt::red), jpegPicture(Qt::blue)});
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        mPanel->removeAlbumImgDown();
        file->setStatus(status);
        mPanel->serializeToAudioItem();
        QCOMPARE(file->albumImg().size(), left);
    }

    // The grid never lets its selection go empty while it has items, and a
    // drop inside it lands before the item whose left half it is over.
    void gridSelectionAndDropPosition()
    {
        OrvaAudioFilePtr file = audioWith({jpegPicture(Qt::red), jpegPicture(Qt::green), jpegPicture(Qt::blue)});
        QVERIFY(file);
        mPanel->zoomSlider->setValue(0);
        mPanel->resize(900, 400);
        mPanel->show();
        QVERIFY(QTest::qWaitForWindowExposed(mPanel.get()));
        mPanel->flushWithAudioItem(file);
        ImageBrowserView *grid = mPanel->imgBrowser();
        grid->setSelectionIndexes({1});
        QWidget *vp = grid->viewport();
        QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(vp->width() - 5, vp->height() - 5));
        QCOMPARE(grid->selectionIndexes(), QList<int>{1});
        const QRect second = grid->visualRect(grid->model()->index(1, 0));
        QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, second.center());  // the last selected one
        QCOMPARE(grid->selectionIndexes(), QList<int>{1});
        grid->setSelectionIndexes({});
        QCOMPARE(grid->selectionIndexes(), QList<int>{1});
        QVERIFY(mPanel->btnRemove->isEnabled());

        QCOMPARE(grid->destinationForPosition(second.center() - QPoint(second.width() / 4, 0)), 1);
        QCOMPARE(grid->destinationForPosition(second.center() + QPoint(second.width() / 4, 0)), 2);
        QCOMPARE(grid->destinationForPosition(QPoint(0, 0)), 0);
        QCOMPARE(grid->destinationForPosition(QPoint(vp->width() - 5, vp->height() - 5)), 3);
    }

    void zoomFollowsTheSlider()
    {
        mPanel->zoomSlider->setValue(mPanel->zoomSlider->minimum());
        const int small = mPanel->imgBrowser()->iconSize().width();
        mPanel->zoomSlider->setValue(mPanel->zoomSlider->maximum());
        const int large = mPanel->imgBrowser()->iconSize().width();
        QCOMPARE(large, ImageBrowserView::largestCellEdge());
        QVERIFY(small < large / 3);
        QCOMPARE(mPanel->imgBrowser()->zoomValue(), 1.0);
    }

    // --- dragging out -------------------------------------------------------------

    void dragOutWritesPrivateJpegFiles()
    {
        const OrvaPicture png{
            GlobalFun::imageDataRepresentationOfType(flatImage({40, 30}, Qt::green), u"png"_s), u"image/png"_s, 3, {}};
        const QList<OrvaPicture> pics{jpegPicture(Qt::red), png, jpegPicture(Qt::blue)};
        OrvaAudioFilePtr file = audioWith(pics);
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);

        const QString folder = mRuntime->filePath(u"velmora-artwork"_s);
        QDir(folder).removeRecursively();
        QMimeData board;
        board.setText(u"left over"_s);
        QCOMPARE(mPanel->imageBrowserWriteItemsAtIndexesToPasteboard(mPanel->imgBrowser(), {2, 1}, &board), 2);
        QVERIFY(!board.formats().contains(u"text/plain"_s));  // the pasteboard was cleared first
        const QList<QUrl> urls = board.urls();
        QCOMPARE(urls, (QList<QUrl>{QUrl::fromLocalFile(folder + u"/Song.mp3_1.jpg"_s),
                                    QUrl::fromLocalFile(folder + u"/Song.mp3_2.jpg"_s)}));
        struct stat st { };
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 07777), 0700);
        // A JPEG is written as it is stored; the PNG is encoded as JPEG.
        QCOMPARE(readBytes(urls[1].toLocalFile()), pics[2].data);
        const QByteArray encoded = readBytes(urls[0].toLocalFile());
        QVERIFY(encoded.startsWith("\xFF\xD8\xFF"));
        QCOMPARE(decodedSize(encoded), QSize(40, 30));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary files left
    }

    // Whatever stands at the name is replaced, never written through; a
    // folder that is not a private one of ours is refused or mended.
    void dragOutIsNotRedirected_data()
    {
        QTest::addColumn<QString>("plant");  // "file link", "folder link", "open folder", "old file"
        QTest::addColumn<int>("written");
        QTest::newRow("link planted at the name") << u"file link"_s << 1;
        QTest::newRow("link planted as the folder") << u"folder link"_s << 0;
        QTest::newRow("folder open to others") << u"open folder"_s << 1;
        QTest::newRow("an older export is replaced") << u"old file"_s << 1;
    }
    void dragOutIsNotRedirected()
    {
        QFETCH(QString, plant);
        QFETCH(int, written);
        const QList<OrvaPicture> pics{jpegPicture(Qt::red)};
        OrvaAudioFilePtr file = audioWith(pics);
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);

        const QString folder = mRuntime->filePath(u"velmora-artwork"_s);
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        const QString victim = path(u"victim.txt"_s);
        QVERIFY(writeBytes(victim, "precious"));
        const QString elsewhere = path(u"elsewhere"_s);
        QVERIFY(QDir().mkpath(elsewhere));
        const QString target = folder + u"/Song.mp3_0.jpg"_s;
        if (plant == u"folder link"_s) {
            QVERIFY(QFile::link(elsewhere, folder));
        } else {
            QVERIFY(QDir().mkpath(folder));
            if (plant == u"file link"_s)
                QVERIFY(QFile::link(victim, target));
            else if (plant == u"open folder"_s)
                QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
            else
                QVERIFY(writeBytes(target, "old export"));
        }
        QMimeData board;
        QCOMPARE(mPanel->imageBrowserWriteItemsAtIndexesToPasteboard(mPanel->imgBrowser(), {0}, &board), written);
        QCOMPARE(readBytes(victim), QByteArray("precious"));
        QVERIFY(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).isEmpty());
        if (written == 0) {
            QVERIFY(board.urls().isEmpty());
            return;
        }
        QVERIFY(!QFileInfo(target).isSymLink());
        QCOMPARE(readBytes(target), pics[0].data);
        struct stat st { };
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), 0700);
    }

    // --- apply to all ----------------------------------------------------------------

    void applyAllEntry()
    {
        const QList<OrvaPicture> pics{jpegPicture(Qt::red), jpegPicture(Qt::blue)};
        OrvaAudioFilePtr file = audioWith(pics);
        QVERIFY(file);
        mPanel->flushWithAudioItem(file);
        QVERIFY(mPanel->getApplyAllItems().isEmpty());  // not ticked

        mPanel->chkApplyAll->setChecked(true);
        mPanel->imageBrowserMoveItemsAtIndexesToIndex(mPanel->imgBrowser(), {1}, 0);
        QList<ApplyAllEntry> entries = mPanel->getApplyAllItems();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].value(u"MapKey"_s).toString(), u"AlbumImg"_s);
        // The file's own list after the panel wrote its edits into it.
        QCOMPARE(entries[0].value(u"String"_s).value<QList<OrvaPicture>>(), (QList<OrvaPicture>{pics[1], pics[0]}));

        // No images: the entry has no value, which removes the images.
        mPanel->imgBrowser()->setSelectionIndexes({0, 1});
        mPanel->removeAlbumImgDown();
        entries = mPanel->getApplyAllItems();
        QCOMPARE(entries.size(), 1);
        QVERIFY(!entries[0].contains(u"String"_s));

        mPanel->somethingAfterSave();
        QVERIFY(!mPanel->chkApplyAll->isChecked());
        mPanel->chkApplyAll->setChecked(true);
        mPanel->flushWithAudioItem(file);  // the tick never carries over
        QVERIFY(!mPanel->chkApplyAll->isChecked());
    }

    // The whole way: images given to the selected file and ticked, then a
    // save-all of the whole library through the hub's save sheet: every shown
    // file holds them on disk, the file hidden by the search keyword keeps its own.
    void applyAllThroughSaveAll()
    {
        mPanel.reset();
        ScriptedAlerts alerts;
        RecordingDesktop desktop;
        MainWndController::Seams seams;
        QTemporaryDir home;
        seams.realHomeDirectory = [&home] { return home.path(); };
        MainWndController hub(seams);
        hub.awakeFromNib();
        Preferences::shared().setValue(QLatin1String(SaveKeys::kSavePauseSeconds), 0.0);
        auto *panel = qobject_cast<KQArtworkViewController *>(hub.artworkViewCtl());
        QVERIFY(panel);
        QVERIFY(hub.tabView()->indexOf(panel) >= 0);

        const OrvaPicture old = jpegPicture(Qt::gray);
        QStringList paths;
        for (const QString &name : {u"one.mp3"_s, u"two.flac"_s, u"three.mp3"_s, u"hidden.mp3"_s}) {
            OrvaAudioFilePtr f = audioWith({old}, name);
            QVERIFY(f);
            paths << f->filePath();
        }
        {
            // The search keyword below hides this one.
            auto f = OrvaAudioFileMgr::createAudioFileWithPath(paths.last());
            f->setTitle(u"Other Title"_s);
            QString error;
            QVERIFY(f->saveNew(f->filePath(), &error));
        }
        QSignalSpy imported(hub.libViewCtl(), &KQLibraryViewController::importFinished);
        hub.libViewCtl()->loadMediasWithPaths(paths, -1);
        QVERIFY(imported.wait(20000));
        QCOMPARE(hub.libViewCtl()->aryItems().size(), 4);
        hub.libViewCtl()->searchField()->setText(u"Sample"_s);
        QTRY_VERIFY_WITH_TIMEOUT(hub.libViewCtl()->filteredItems() && hub.libViewCtl()->filteredItems()->size() == 3,
                                 3000);
        hub.libViewCtl()->selectRow(0);
        QCOMPARE(panel->audioFile()->fileName(), u"one.mp3"_s);

        const QString cover = imageFile(u"cover.jpg"_s, {300, 300}, QColor(10, 120, 90), "jpg");
        ScriptedFilePanels panels;
        panels.answer({cover});
        panel->addAlbumImgDown();
        panel->chkApplyAll->setChecked(true);
        const QList<OrvaPicture> given = {panel->aryPhotos()[0]->image, old};

        alerts.answer(1);  // "Save Whole Library"
        hub.saveToFileDown();
        QCOMPARE(alerts.asked().value(0).message, L10n::text("The library is filtered with keyword"));
        KQConfirmExportWndCtl *save = hub.confirmWndCtl();
        save->radioInPlace()->setChecked(true);
        save->mtrixOutPathDown();
        QSignalSpy done(save, &KQConfirmExportWndCtl::saveRunFinished);
        save->saveDown();
        QVERIFY(done.wait(30000));
        QVERIFY(!panel->chkApplyAll->isChecked());  // unticked after the save

        QStringList expected;
        for (const OrvaPicture &p : given)
            expected << line(p);
        const QStringList untouched{line(old)};
        for (const QString &p : paths) {
            const QList<OrvaPicture> onDisk = OrvaAudioFileMgr::createAudioFileWithPath(p)->albumImg();
            QCOMPARE(onDisk, p == paths.last() ? QList<OrvaPicture>{old} : given);
        }
        if (!haveMutagen())
            QSKIP("python3-mutagen is not installed: the peer check did not run");
        const QMap<QString, QStringList> seen = mutagenPictures(paths);
        for (const QString &p : paths)
            QCOMPARE(seen.value(p), p == paths.last() ? untouched : expected);
    }

    // --- layout ---------------------------------------------------------------------------

    // At the window's default size, in both languages, the panel's controls
    // fit: none is squeezed below what its text needs, none overlaps another.
    // With VELMORA_RENDER_DIR set, the main window is also saved as PNG there.
    void layoutFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Chinese") << u"zh_CN"_s;
    }
    void layoutFits()
    {
        QFETCH(QString, language);
        mPanel.reset();
        L10n::install(language);
        MainWndController::Seams seams;
        QTemporaryDir home;
        seams.realHomeDirectory = [&home] { return home.path(); };
        MainWndController hub(seams);
        hub.awakeFromNib();
        auto *panel = qobject_cast<KQArtworkViewController *>(hub.artworkViewCtl());
        QVERIFY(panel);
        QSignalSpy imported(hub.libViewCtl(), &KQLibraryViewController::importFinished);
        hub.libViewCtl()->loadMediasWithPaths(
            {audioWith({jpegPicture(Qt::red, {600, 600}), jpegPicture(Qt::blue, {500, 300}),
                        jpegPicture(Qt::darkGreen, {300, 500})})
                 ->filePath()},
            -1);
        QVERIFY(imported.wait(20000));
        hub.libViewCtl()->selectRow(0);
        hub.tabView()->setCurrentWidget(panel);
        hub.mainWindow()->show();
        QVERIFY(QTest::qWaitForWindowExposed(hub.mainWindow()));
        QTRY_VERIFY_WITH_TIMEOUT(panel->thumbnailsReady(), 10000);
        QCoreApplication::processEvents();

        const QList<QWidget *> controls{panel->chkApplyAll, panel->zoomSlider, panel->btnRemove, panel->btnAdd};
        for (QWidget *w : controls) {
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
            QVERIFY2(panel->rect().contains(w->geometry()), qPrintable(w->objectName()));
            for (QWidget *other : controls)
                QVERIFY2(w == other || !w->geometry().intersects(other->geometry()), qPrintable(w->objectName()));
        }
        QVERIFY(panel->imgBrowser()->height() > panel->height() / 2);
        QCOMPARE(hub.tabView()->tabText(hub.tabView()->indexOf(panel)), L10n::text("tab_artwork"));

        const QString dir = qEnvironmentVariable("VELMORA_RENDER_DIR");
        if (!dir.isEmpty())
            QVERIFY(hub.mainWindow()->grab().save(dir + u"/artwork_"_s + language + u".png"_s));
    }
};

QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
