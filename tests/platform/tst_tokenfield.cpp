// The token field, offscreen, through its own API and key and drop events.
#include <QtTest>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

#include "platform/TokenField.h"

using namespace Qt::StringLiterals;

namespace {
// Pieces starting with an upper-case "T" are tokens; "Date" has a menu.
class Delegate : public TokenFieldDelegate {
public:
    TokenStyle tokenFieldStyleForRepresentedObject(TokenField *, const QString &piece) override
    {
        return piece.startsWith(u'T') || piece == u"Date"_s ? RoundedStyle : PlainTextStyle;
    }
    bool tokenFieldHasMenuForRepresentedObject(TokenField *, const QString &piece) override
    {
        return piece == u"Date"_s;
    }
    QMenu *tokenFieldMenuForRepresentedObject(TokenField *, const QString &piece) override
    {
        return piece == u"Date"_s ? &menu : nullptr;
    }
    QStringList tokenFieldShouldAddObjects(TokenField *, const QStringList &pieces, int index) override
    {
        offered << pieces.join(u'+') + u'@' + QString::number(index);
        QStringList kept = pieces;
        kept.removeAll(u"Refused"_s);
        return kept;
    }
    QMenu menu;
    QStringList offered;
};

// A drag entering the field and dropped at `pos`, as the toolkit delivers it.
Qt::DropAction dragAndDrop(TokenField *field, const QMimeData *data, QPoint pos, Qt::DropAction action)
{
    QDragEnterEvent enter(pos, action, data, Qt::LeftButton, {});
    QApplication::sendEvent(field, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(QPointF(pos), action, data, Qt::LeftButton, {});
    QApplication::sendEvent(field, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Keys as the user types them: "<BS>", "<DEL>", "<L>", "<R>", "<HOME>",
// "<END>", "<RET>" and plain characters.
void typeInto(TokenField &field, const QString &keys)
{
    static const QHash<QString, Qt::Key> named{
        {u"<BS>"_s, Qt::Key_Backspace}, {u"<DEL>"_s, Qt::Key_Delete}, {u"<L>"_s, Qt::Key_Left},
        {u"<R>"_s, Qt::Key_Right},      {u"<HOME>"_s, Qt::Key_Home},  {u"<END>"_s, Qt::Key_End},
        {u"<RET>"_s, Qt::Key_Return},
    };
    for (qsizetype i = 0; i < keys.size();) {
        if (keys.at(i) == u'<') {
            const qsizetype end = keys.indexOf(u'>', i);
            const QString name = keys.mid(i, end - i + 1);
            QTest::keyClick(&field, named.value(name));
            i = end + 1;
        } else {
            QTest::keyClicks(&field, keys.mid(i, 1));
            ++i;
        }
    }
}
}  // namespace

class TestTokenField : public QObject {
    Q_OBJECT

    std::unique_ptr<Delegate> mDelegate;
    std::unique_ptr<QWidget> mWindow;
    TokenField *mField = nullptr;

    void makeField(const QString &value)
    {
        mWindow.reset();
        mDelegate = std::make_unique<Delegate>();
        mWindow = std::make_unique<QWidget>();
        mWindow->resize(600, 80);
        mField = new TokenField(mWindow.get());
        mField->setGeometry(0, 0, 600, 60);
        mField->setDelegate(mDelegate.get());
        mField->setStringValue(value);
        mWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
        mField->setFocus();
    }

private slots:
    void cleanup()
    {
        mWindow.reset();
        mDelegate.reset();
    }
    void valueRoundTrips_data();
    void valueRoundTrips();
    void keyboardEditing_data();
    void keyboardEditing();
    void signalsFollowTheUser();
    void returnGoesToTheWindowWhenNothingIsOpen();
    void clickPlacesTheCaret();
    void dropsInsertAtTheGapAndPassTheDelegate();
    void tokenMovesWithinTheField();
    void paletteOnlyHandsOut();
    void menuOnlyForTokensThatHaveOne();
    void pasteSplitsAtCommas();
    void inputMethodTextIsTyped();
};

void TestTokenField::valueRoundTrips_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("tokens and text") << u"Track,_,Title"_s << u"Track,_,Title"_s
                                     << QStringList{u"Track"_s, u"_"_s, u"Title"_s};
    QTest::newRow("adjacent text pieces stay apart") << u"a,b"_s << u"a,b"_s << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empty pieces dropped") << u",Title,,x,"_s << u"Title,x"_s << QStringList{u"Title"_s, u"x"_s};
    QTest::newRow("empty") << QString() << QString() << QStringList{};
    QTest::newRow("spaces kept") << u" a ,Title"_s << u" a ,Title"_s << QStringList{u" a "_s, u"Title"_s};
}

void TestTokenField::valueRoundTrips()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(QStringList, pieces);
    makeField(value);
    QCOMPARE(mField->stringValue(), expected);
    QCOMPARE(mField->pieces(), pieces);
    QCOMPARE(mField->cursorPosition(), pieces.size());
}

void TestTokenField::keyboardEditing_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    // The caret starts at the end.
    QTest::newRow("typing adds a text piece") << u"Track"_s << u"-x"_s << u"Track,-x"_s;
    QTest::newRow("comma ends a piece") << u"Track"_s << u"a,b"_s << u"Track,a,b"_s;
    QTest::newRow("typed token text becomes a token once ended") << u"x"_s << u",Title,<BS>"_s << u"x"_s;
    QTest::newRow("text being typed stays text") << u"x"_s << u",Title<BS>"_s << u"x,Titl"_s;
    QTest::newRow("backspace removes a whole token") << u"Track,Title"_s << u"<BS>"_s << u"Track"_s;
    QTest::newRow("backspace eats text one character at a time") << u"Track,abc"_s << u"<BS>"_s << u"Track,ab"_s;
    QTest::newRow("backspace through text into a token") << u"Track,ab"_s << u"<BS><BS><BS>"_s << QString();
    QTest::newRow("left steps over a token whole") << u"Title,Track"_s << u"<L><L>x"_s << u"x,Title,Track"_s;
    QTest::newRow("left moves inside text") << u"Track,abc"_s << u"<L>X"_s << u"Track,abXc"_s;
    QTest::newRow("right leaves text and passes a token")
        << u"ab,Title,cd"_s << u"<HOME><R><R><R>x"_s << u"ab,Title,x,cd"_s;
    QTest::newRow("delete at home removes a token") << u"Title,x"_s << u"<HOME><DEL>"_s << u"x"_s;
    QTest::newRow("delete eats text forward") << u"abc,Title"_s << u"<HOME><DEL>"_s << u"bc,Title"_s;
    QTest::newRow("delete at the end does nothing") << u"Title"_s << u"<DEL>"_s << u"Title"_s;
    QTest::newRow("return ends the piece") << u"Track"_s << u"ab<RET>cd"_s << u"Track,ab,cd"_s;
    QTest::newRow("home then type") << u"Title"_s << u"<HOME>z<END>y"_s << u"z,Title,y"_s;
    QTest::newRow("backspace at the start of text eats the piece before") << u"ab,cd"_s << u"<L><L><BS>"_s << u"a,cd"_s;
}

void TestTokenField::keyboardEditing()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    makeField(start);
    typeInto(*mField, keys);
    QCOMPARE(mField->stringValue(), expected);
    mField->commitEditing();
    QCOMPARE(mField->stringValue(), expected);
}

void TestTokenField::signalsFollowTheUser()
{
    makeField(u"Track,x"_s);
    QSignalSpy began(mField, &TokenField::editingBegan);
    QSignalSpy changed(mField, &TokenField::textChanged);
    QSignalSpy finished(mField, &TokenField::editingFinished);
    QStringList valuesAtBegin;
    connect(mField, &TokenField::editingBegan, this, [&] { valuesAtBegin << mField->stringValue(); });

    mField->setStringValue(u"Title"_s);  // not the user's doing
    QCOMPARE(changed.count(), 0);
    typeInto(*mField, u"ab<BS>"_s);
    QCOMPARE(began.count(), 1);
    QCOMPARE(valuesAtBegin, QStringList{u"Title"_s});  // before the first change
    QCOMPARE(changed.count(), 3);
    QCOMPARE(mField->stringValue(), u"Title,a"_s);
    // Moving the caret changes nothing.
    typeInto(*mField, u"<HOME><END><L>"_s);
    QCOMPARE(changed.count(), 3);
    mField->clearFocus();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(mField->editingText(), QString());
}

void TestTokenField::returnGoesToTheWindowWhenNothingIsOpen()
{
    makeField(u"Title"_s);
    QKeyEvent open(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    typeInto(*mField, u"a"_s);
    QApplication::sendEvent(mField, &open);
    QVERIFY2(open.isAccepted(), "Return ends the open piece");
    QKeyEvent idle(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(mField, &idle);
    QVERIFY2(!idle.isAccepted(), "with nothing open, Return is the default button's");
}

void TestTokenField::clickPlacesTheCaret()
{
    makeField(u"Title,abcd,Track"_s);
    // Left half of the first token: before it.
    QRect r = mField->pieceRect(0);
    QVERIFY(r.isValid());
    QTest::mouseClick(mField, Qt::LeftButton, {}, QPoint(r.left() + 2, r.center().y()));
    QCOMPARE(mField->cursorPosition(), 0);
    // Inside the text piece: it opens at the nearest character.
    r = mField->pieceRect(1);
    const int x = r.left() + mField->fontMetrics().horizontalAdvance(u"ab"_s);
    QTest::mouseClick(mField, Qt::LeftButton, {}, QPoint(x, r.center().y()));
    QCOMPARE(mField->editingText(), u"abcd"_s);
    typeInto(*mField, u"-"_s);
    QCOMPARE(mField->stringValue(), u"Title,ab-cd,Track"_s);
    // Past the end: after the last piece.
    QTest::mouseClick(mField, Qt::LeftButton, {}, QPoint(590, r.center().y()));
    QCOMPARE(mField->editingText(), QString());
    QCOMPARE(mField->cursorPosition(), 3);
}

void TestTokenField::dropsInsertAtTheGapAndPassTheDelegate()
{
    makeField(u"Title,Track"_s);
    TokenField palette;
    palette.setEditable(false);
    palette.setStringValue(u"Tone,Refused"_s);
    const QRect second = mField->pieceRect(1);
    const QPoint between(second.left() + 2, second.center().y());
    std::unique_ptr<QMimeData> data(palette.mimeDataForPiece(0));
    QVERIFY(data);
    QDragEnterEvent enter(between, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(mField, &enter);
    QVERIFY(enter.isAccepted());
    QSignalSpy changed(mField, &TokenField::textChanged);
    QDropEvent drop(QPointF(between), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(mField, &drop);
    QCOMPARE(mField->stringValue(), u"Title,Tone,Track"_s);
    QCOMPARE(mDelegate->offered, QStringList{u"Tone@1"_s});
    QCOMPARE(changed.count(), 1);

    // The delegate may refuse; plain text is split at commas.
    mField->insertPieces({u"Refused"_s}, 0);
    QCOMPARE(mField->stringValue(), u"Title,Tone,Track"_s);
    QMimeData text;
    text.setText(u"a,b"_s);
    QCOMPARE(dragAndDrop(mField, &text, QPoint(590, second.center().y()), Qt::CopyAction), Qt::CopyAction);
    QCOMPARE(mField->stringValue(), u"Title,Tone,Track,a,b"_s);
}

void TestTokenField::tokenMovesWithinTheField()
{
    makeField(u"Title,x,Track"_s);
    std::unique_ptr<QMimeData> data(mField->mimeDataForPiece(2));
    const QRect first = mField->pieceRect(0);
    QCOMPARE(dragAndDrop(mField, data.get(), QPoint(first.left() + 1, first.center().y()), Qt::MoveAction),
             Qt::MoveAction);
    QCOMPARE(mField->stringValue(), u"Track,Title,x"_s);
    // The same piece from another field is a copy.
    TokenField other;
    other.setStringValue(u"Track"_s);
    std::unique_ptr<QMimeData> copy(other.mimeDataForPiece(0));
    QCOMPARE(dragAndDrop(mField, copy.get(), QPoint(590, first.center().y()), Qt::CopyAction), Qt::CopyAction);
    QCOMPARE(mField->stringValue(), u"Track,Title,x,Track"_s);
}

void TestTokenField::paletteOnlyHandsOut()
{
    makeField(u"Title"_s);
    mField->setEditable(false);
    typeInto(*mField, u"abc<BS><BS>"_s);
    QCOMPARE(mField->stringValue(), u"Title"_s);
    QMimeData text;
    text.setText(u"x"_s);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(mField, &enter);
    QVERIFY(!enter.isAccepted());
    QSignalSpy doubleClicked(mField, &TokenField::pieceDoubleClicked);
    QTest::mouseDClick(mField, Qt::LeftButton, {}, mField->pieceRect(0).center());
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.first().first().toInt(), 0);
}

void TestTokenField::menuOnlyForTokensThatHaveOne()
{
    makeField(u"Date,Title,Date"_s);
    QCOMPARE(mField->popupMenuForPiece(1), nullptr);
    QMenu *menu = mField->popupMenuForPiece(2);
    QCOMPARE(menu, &mDelegate->menu);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    // The token with a menu is wider by its arrow.
    QVERIFY(mField->pieceRect(0).width() > mField->fontMetrics().horizontalAdvance(u"Date"_s) + 14);
}

void TestTokenField::pasteSplitsAtCommas()
{
    makeField(u"Title"_s);
    QApplication::clipboard()->setText(u"x,Track"_s);
    QTest::keyClick(mField, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(mField->stringValue(), u"Title,x,Track"_s);
    QVERIFY(mField->isTokenAt(2));
    QVERIFY(!mField->isTokenAt(1));
    QTest::keyClick(mField, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), u"Title,x,Track"_s);
}

void TestTokenField::inputMethodTextIsTyped()
{
    makeField(u"Title"_s);
    QSignalSpy changed(mField, &TokenField::textChanged);
    QInputMethodEvent preedit(u"zhong"_s, {});
    QApplication::sendEvent(mField, &preedit);
    QCOMPARE(mField->stringValue(), u"Title"_s);  // not committed yet
    QInputMethodEvent commit;
    commit.setCommitString(u"中文,x"_s);
    QApplication::sendEvent(mField, &commit);
    QCOMPARE(mField->stringValue(), u"Title,中文,x"_s);
    QVERIFY(changed.count() >= 1);
    const QWidget *widget = mField;  // the query is public on QWidget
    QVERIFY(widget->inputMethodQuery(Qt::ImEnabled).toBool());
    QVERIFY(widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
}

QTEST_MAIN(TestTokenField)
#include "tst_tokenfield.moc"
