// The maker's windows offscreen: the product table (loading, rows, store
// buttons, thumbnails, failure), and the product sheet, the table and the Help
// menu in English and Chinese. With VELMORA_SCREENSHOT_DIR set, each is saved
// there as a PNG, to be looked at.
#include <QtTest>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <memory>

#include "MakerServiceRig.h"
#include "TestSupport.h"
#include "platform/Desktop.h"
#include "platform/KQLog.h"
#include "platform/L10n.h"
#include "platform/Preferences.h"
#include "platform/Services.h"
#include "platform/UrlImageView.h"
#include "support/AppRecommandWndCtl.h"
#include "support/KQProductsWindowCtl.h"
#include "support/MacAppHelper.h"

using namespace Qt::StringLiterals;

namespace {
// A short write counts as failure, because the byte count returned must equal data.size().
// WriteOnly truncates, so a shorter products.json leaves no tail of the one before it, and the
// file is closed on return, before a test asks the service for it.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A picture standing in for a screenshot or an icon: a gradient with a word on it.
bool writePicture(const QString &path, QSize size, const QColor &colour, const QString &word)
{
    // A QImage of a given size starts with undefined pixels; the gradient fill below covers the
    // full rectangle, so none of them reach the file.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, colour.lighter(150));
    g.setColorAt(1, colour.darker(130));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    // The text height follows the picture: 350 / 6 gives 58 px on a screenshot and 96 / 6 gives 16
    // px on an icon.
    f.setPixelSize(size.height() / 6);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, word);
    p.end();
    return image.save(path);
}

// Does nothing without the environment variable or with a null widget. The result of save() is
// ignored, so a screenshot that can't be written does not fail a test.
void shoot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (dir.isEmpty() || !w)
        return;
    // Lets pending layout and paint events run first, so the grab shows the window's present
    // state.
    QCoreApplication::processEvents();
    w->grab().save(QDir(dir).filePath(name + u".png"_s));
}

// Every text a user reads in `root`: captions, labels, buttons, tool tips,
// table headers and menu entries.
QStringList texts(QWidget *root)
{
    // Blank strings are dropped, which also leaves out menu separators; the others are kept
    // untrimmed. Table cells are not read, only the headers, so the product data shown in cells
    // stays out of the result.
    QStringList out;
    auto add = [&](const QString &t) {
        if (!t.trimmed().isEmpty())
            out << t;
    };
    // findChildren() leaves out the root itself, which matters when the root is the Help menu:
    // without the prepend its own title and actions would be missed. Hidden children are included.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    add(root->windowTitle());
    for (QWidget *w : std::as_const(widgets)) {
        add(w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(l->text());
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            add(b->text());
        if (auto *v = qobject_cast<QTableView *>(w))
            for (int c = 0; c < v->model()->columnCount(); ++c)
                add(v->model()->headerData(c, Qt::Horizontal).toString());
        if (auto *m = qobject_cast<QMenu *>(w)) {
            add(m->title());
            for (QAction *a : m->actions())
                add(a->text());
        }
    }
    return out;
}

// An empty `picture` leaves both addresses empty, for a product without images. Otherwise "0.png"
// gives base + "/jsons/icon-0.png" and base + "/jsons/shot-0.png", the file names that
// initTestCase() writes. The version is fixed, and productTable() checks for it.
QJsonObject product(const QString &name, const QString &desc, const QString &base, const QString &picture,
                    const QString &link)
{
    return {{u"name"_s, name},
            {u"desc"_s, desc},
            {u"imageurl"_s, picture.isEmpty() ? QString() : base + u"/jsons/icon-"_s + picture},
            {u"currentversion"_s, u"2.1"_s},
            {u"appstorelink"_s, link},
            {u"screenshot"_s, picture.isEmpty() ? QString() : base + u"/jsons/shot-"_s + picture}};
}
}  // namespace

// The folder and the service last for the whole run, while the preferences and the log are renewed
// by init(). products.json is shared as well, so each test writes or removes it before it shows a
// window and relies on nothing an earlier test left there.
class TestMakerWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { L10n::install(u"en"_s); }
    void init();
    void cleanup();
    void productTable();
    void productTableFailure();
    void windowsInBothLanguages_data();
    void windowsInBothLanguages();

private:
    std::unique_ptr<TempPreferences> mPrefs;
    QStringList mLog;
    // Declared before mService so that it is destroyed after it: the directory is still there
    // while the service goes down.
    QTemporaryDir mFolder;  // the service's files
    std::unique_ptr<MakerServiceRig> mService;
};

void TestMakerWindows::initTestCase()
{
    // The tests close their windows and then need the event loop again; closing the last one must
    // not quit the application.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList words{u"Alpha"_s, u"Beta"_s, u"Gamma"_s};
    const QList<QColor> colours{QColor(0x2f6f9f), QColor(0x8f4f2f), QColor(0x3f7f4f)};
    // One index ties word, colour and file names together: 0 gives "Alpha" in shot-0.png and
    // icon-0.png. Icons are 128 x 96, twice the 64 x 48 that productTable() expects of a
    // thumbnail.
    for (int i = 0; i < words.size(); ++i) {
        const QString n = u"%1.png"_s.arg(i);
        QVERIFY(writePicture(mFolder.filePath(u"shot-"_s + n), QSize(560, 350), colours.at(i), words.at(i)));
        QVERIFY(writePicture(mFolder.filePath(u"icon-"_s + n), QSize(128, 96), colours.at(i), words.at(i)));
    }
    mService = std::make_unique<MakerServiceRig>(QStringList{u"--products"_s, mFolder.path()});
    QVERIFY2(mService->start(), qPrintable(mService->errors()));
}

// Runs before each test function and each data row, so the Chinese row does not leak its language
// into what follows. The temporary preferences must exist before the host is set, and the host
// must be set before a window loads its list.
void TestMakerWindows::init()
{
    L10n::install(u"en"_s);
    mPrefs = std::make_unique<TempPreferences>();
    Preferences::shared().setValue(QLatin1String(Services::kMakerHost), mService->baseUrl());
    mLog.clear();
    KQLogging::setSink([this](const QString &line) { mLog << line; });
}

void TestMakerWindows::cleanup()
{
    // The sink captures `this`, so it is taken out again here. The test's own windows are locals
    // and are already gone by now, so they were destroyed while the preferences still existed.
    KQLogging::setSink(nullptr);
    mPrefs.reset();
}

void TestMakerWindows::productTable()
{
    const QString base = mService->baseUrl();
    // The first product is complete; the second has no description, no pictures and a link that is
    // not a web address, so the two rows cover both sides of the checks below.
    const QJsonArray list{product(u"Alpha"_s, u"Edits things"_s, base, u"0.png"_s, u"https://store.example/alpha"_s),
                          product(u"Beta"_s, QString(), base, QString(), u"mailto:sales@example.org"_s)};
    QVERIFY(writeFile(mFolder.filePath(u"products.json"_s), QJsonDocument(list).toJson()));
    RecordingDesktop desktop;
    AppRecommandWndCtl ctl;
    for (int c = 0; c < AppRecommandTableModel::ColumnCount; ++c)
        QCOMPARE(AppRecommandTableModel::columnIdentifier(c),
                 (QStringList{u"thumbnail"_s, u"desc"_s, u"version"_s, u"button"_s}.at(c)));
    // Both spies are attached before showWindow() starts the load, so no signal is missed.
    QSignalSpy loaded(&ctl, &AppRecommandWndCtl::itemsLoaded);
    QSignalSpy thumbnail(&ctl, &AppRecommandWndCtl::thumbnailLoaded);

    ctl.showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(ctl.window()));
    // While it loads: the spinner and its tip over the table, centred, 100 px down.
    QVERIFY(ctl.loadingView()->isVisible() && ctl.pIndicator()->isVisible());
    QCOMPARE(ctl.loadingTip()->text(), L10n::text("Loading..."));
    QCOMPARE(ctl.loadingView()->parentWidget(), ctl.tableView());
    QCOMPARE(ctl.loadingView()->y(), 100);
    // Integer division: a table 501 px wide with a view 200 px wide expects x = 150.
    QCOMPARE(ctl.loadingView()->x(), (ctl.tableView()->width() - ctl.loadingView()->width()) / 2);

    QVERIFY(loaded.wait(10000));
    QVERIFY(!ctl.loadingView()->isVisible());
    QCOMPARE(ctl.aryItems().size(), 2);
    QAbstractItemModel *m = ctl.tableView()->model();
    QCOMPARE(m->rowCount(), 2);
    // Name and description are joined by a line break; with an empty description the name stands
    // alone, without a trailing break.
    QCOMPARE(m->index(0, AppRecommandTableModel::DescColumn).data().toString(), u"Alpha\nEdits things"_s);
    QCOMPARE(m->index(1, AppRecommandTableModel::DescColumn).data().toString(), u"Beta"_s);
    QCOMPARE(m->index(0, AppRecommandTableModel::VersionColumn).data().toString(), u"2.1"_s);
    // The button column has no display text; its content is a push button, fetched with
    // gotoCell().
    QVERIFY(!m->index(0, AppRecommandTableModel::ButtonColumn).data().isValid());

    // The thumbnail arrives later, fitted into the row.
    QVERIFY(thumbnail.count() == 1 || thumbnail.wait(10000));
    // The signal's first argument is the row. One signal is expected, since only row 0 has an
    // image address.
    QCOMPARE(thumbnail.first().first().toInt(), 0);
    const QImage thumb = m->index(0, AppRecommandTableModel::ThumbnailColumn).data(Qt::DecorationRole).value<QImage>();
    QCOMPARE(thumb.size(), QSize(64, 48));
    QVERIFY(!m->index(1, AppRecommandTableModel::ThumbnailColumn).data(Qt::DecorationRole).isValid());

    // The row buttons open only web store pages.
    QPushButton *alpha = ctl.gotoCell(0);
    QPushButton *beta = ctl.gotoCell(1);
    QVERIFY(alpha && beta);
    QCOMPARE(alpha->text(), L10n::text("View in Appstore"));
    QVERIFY(alpha->isEnabled() && !beta->isEnabled());
    // Four requests, one page opened: row 0 opens, row 1 is refused with a log line because of its
    // mailto: link, and rows 2 and -1 are out of range and ignored without one, as the log check
    // at the end confirms.
    alpha->click();
    ctl.viewAppstoreDown(1);
    ctl.viewAppstoreDown(2);
    ctl.viewAppstoreDown(-1);
    QCOMPARE(desktop.calls().size(), 1);
    QCOMPARE(desktop.calls().first().target, u"https://store.example/alpha"_s);

    // Shown again, it loads the list again.
    QVERIFY(writeFile(mFolder.filePath(u"products.json"_s), QJsonDocument(QJsonArray{list.at(1)}).toJson()));
    ctl.showWindow();
    QVERIFY(loaded.wait(10000));
    // `m` was fetched before the reload, so this also requires the table to keep the same model
    // object and to replace its rows, not add to them.
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(ctl.aryItems().first().name, u"Beta"_s);
    ctl.btnClose()->click();
    QVERIFY(!ctl.window()->isVisible());
    // The whole log is compared, so the two successful loads must not have written to it.
    QCOMPARE(
        mLog,
        QStringList{u"products: not opening \"mailto:sales@example.org\": only http and https addresses are opened"_s});
}

void TestMakerWindows::productTableFailure()
{
    // The result is not checked: the file may not exist if this test runs alone, and that is the
    // state wanted.
    QFile::remove(mFolder.filePath(u"products.json"_s));
    AppRecommandWndCtl ctl;
    QSignalSpy failed(&ctl, &AppRecommandWndCtl::loadFailed);
    ctl.showWindow();
    QVERIFY(failed.wait(10000));
    // On failure the loading view stays up as the message area; only the spinner goes and the tip
    // changes.
    QVERIFY(ctl.loadingView()->isVisible());
    QVERIFY(!ctl.pIndicator()->isVisible());
    QCOMPARE(ctl.loadingTip()->text(), L10n::text("Failed to load products!"));
    QCOMPARE(mLog, QStringList{u"failed : The server answered 404 Not Found."_s});
    QCOMPARE(ctl.tableView()->model()->rowCount(), 0);
    shoot(ctl.window(), u"recommended-apps-failed"_s);

    // A reply that is not a list fails the same way.
    QVERIFY(writeFile(mFolder.filePath(u"products.json"_s), R"({"name": "x"})"));
    ctl.showWindow();
    // wait() needs a new signal, so the first failure can't satisfy it. The body is valid JSON,
    // but an object instead of an array.
    QVERIFY(failed.wait(10000));
    QCOMPARE(ctl.loadingTip()->text(), L10n::text("Failed to load products!"));
}

void TestMakerWindows::windowsInBothLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << u"en"_s;
    QTest::newRow("Chinese") << u"zh_CN"_s;
}

void TestMakerWindows::windowsInBothLanguages()
{
    QFETCH(QString, language);
    // Installed before any window is built, so that texts set during construction are in this
    // language too.
    L10n::install(language);
    const bool chinese = language != u"en"_s;
    const QString base = mService->baseUrl();
    // Product names and descriptions are data: Chinese in the Chinese run, so
    // that only our own texts can read as English.
    const QJsonArray list{
        product(chinese ? u"标签助手"_s : u"Tag Helper"_s, chinese ? u"整理音乐标签"_s : u"Tidies music tags"_s, base,
                u"0.png"_s, u"https://store.example/a"_s),
        product(chinese ? u"封面工坊"_s : u"Cover Works"_s, chinese ? u"制作专辑封面"_s : u"Makes album covers"_s, base,
                u"1.png"_s, u"https://store.example/b"_s),
        product(chinese ? u"歌词本"_s : u"Lyric Book"_s, chinese ? u"收集歌词"_s : u"Collects lyrics"_s, base,
                u"2.png"_s, u"https://store.example/c"_s)};
    // The service and the local cache get the same list, so the sheet shows the same first product
    // whichever of the two it reads.
    const QByteArray body = QJsonDocument(list).toJson();
    QVERIFY(writeFile(mFolder.filePath(u"products.json"_s), body));
    QTemporaryDir docs;
    QVERIFY(writeFile(docs.filePath(u".zan_products.json"_s), body));
    Preferences::shared().setValue(QLatin1String(Services::kMakerWebsite), u"https://velmora.example/"_s);
    Preferences::shared().setValue(QLatin1String(Services::kMakerDeveloperPage), u"https://store.example/maker"_s);

    QMainWindow main;
    main.setWindowTitle(u"Velmora"_s);
    main.resize(900, 640);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // The seams keep the helper off the real cache file and remove the launch delay. They must be
    // filled in before the helper is constructed with them.
    MacAppHelper::Seams seams;
    seams.products.cachePath = docs.filePath(u".zan_products.json"_s);
    seams.launchDelayMs = 0;
    MacAppHelper helper(seams);
    helper.awakeFromNib(&main);
    KQProductsWindowCtl *sheet = helper.recWndCtl();
    QTRY_VERIFY_WITH_TIMEOUT(sheet->window()->isVisible(), 5000);  // shown at launch
    QCOMPARE(sheet->lblProductName()->text(), list.at(0).toObject().value(u"name"_s).toString());
    // Stops the slides from moving on, so that the slide waited for below is still the current one
    // when texts and screenshot are taken.
    sheet->sliderView()->setAutoAdvance(false);
    auto *first = qobject_cast<UrlImageView *>(sheet->sliderView()->currentSlide());
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->hasImage(), 10000);
    QStringList seen = texts(sheet->window());
    shoot(sheet->window(), u"products-"_s + language);

    helper.refreshMenuStates();
    // trigger() does nothing on a disabled action, so this must hold before the same command is
    // used to open the table.
    QVERIFY(helper.menuCommand(u"recommendedAppsDown"_s)->isEnabled());
    seen += texts(helper.helpMenu());
    // popup() returns at once, where exec() would block the test until the menu closed.
    helper.helpMenu()->popup(main.mapToGlobal(QPoint(40, 40)));
    QVERIFY(QTest::qWaitForWindowExposed(helper.helpMenu()));
    shoot(helper.helpMenu(), u"help-menu-"_s + language);
    helper.helpMenu()->hide();
    sheet->closeDown();

    helper.menuCommand(u"recommendedAppsDown"_s)->trigger();
    AppRecommandWndCtl *table = helper.appRecommandWndCtl();
    QVERIFY(table && table->window()->isVisible());
    seen += texts(table->window());  // with its loading tip
    // The spy is attached after the trigger, so nothing in between may run the event loop: a
    // signal delivered earlier would be missed and the wait would time out.
    QSignalSpy loaded(table, &AppRecommandWndCtl::itemsLoaded);
    QVERIFY(loaded.wait(10000));
    // Thumbnails arrive after the list; only the last row's is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!table->aryItems().last().imgThumbnail.isNull(), 10000);
    seen += texts(table->window());
    shoot(table->window(), u"recommended-apps-"_s + language);

    if (!chinese)
        return;
    QStringList english;
    // Three Latin letters in a row count as English, so "OK" or "v2" passes. With the product name
    // removed, "关于 Velmora" passes, while "About Velmora" leaves "About " and is reported.
    static const QRegularExpression word(u"[A-Za-z]{3,}"_s);
    for (QString t : std::as_const(seen)) {
        t.remove(u"Velmora"_s);  // the product's own name
        if (word.match(t).hasMatch())
            english << t;
    }
    // The failure message lists all the offending texts, one to a line, not just the first.
    QVERIFY2(english.isEmpty(), qPrintable(english.join(u'\n')));
}

QTEST_MAIN(TestMakerWindows)
#include "tst_maker_windows.moc"
