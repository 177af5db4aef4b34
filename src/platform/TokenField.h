#pragma once
// A token field: a one-line (wrapping) text field whose value is a list of
// pieces, shown as rounded tokens or as plain text, as its delegate decides
// for each piece. Qt has none; this one is built for the rename pattern.
//
// Value. stringValue() is the pieces joined with "," (no spaces); a piece
// therefore never holds ",", and empty pieces are dropped. setStringValue()
// and setPieces() change the value without telling the delegate or emitting
// textChanged, like any programmatic change of a control.
//
// Editing (when editable):
//  - The caret sits between pieces. Typed text goes into the piece being
//    edited at the caret; "," or Return ends it, and it becomes a piece of
//    its own (a token when the delegate styles it so). Leaving the field
//    ends it too. Return with nothing being edited is left to the window
//    (its default button).
//  - Left and Right step over tokens whole and move through the characters
//    of plain-text pieces, which open for editing as the caret enters them.
//  - Backspace and Delete remove a whole token next to the caret, and one
//    character of a plain-text piece (a token never turns back into text).
//  - Home and End go to the start and end; Ctrl+C copies the value, Ctrl+V
//    inserts text split at "," as pieces. Text from an input method (Chinese,
//    Japanese ...) is typed like keys once it is committed.
//  - A click puts the caret at the nearest gap (inside plain text, at the
//    nearest character).
//  - Pieces dropped on the field (from a palette, another field or plain
//    text) are inserted at the gap under the drop, after the delegate has
//    said which of them to take; a token dragged within the field moves.
//
// Palette (not editable): the pieces can only be dragged out, as copies;
// a double click reports the piece (pieceDoubleClicked), so that the window
// can add it without a drag.
//
// A token for which the delegate has a menu shows a small arrow; clicking
// the arrow, or a right click on the token, pops the menu up under it.
//
// Signals: editingBegan() before the first change after the field gained
// focus (or after a programmatic change), textChanged() after every change
// the user makes, editingFinished() when the field loses focus after a change.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QMenu;
class QMimeData;
class TokenField;

// Every answer has a default, so a delegate overrides only what it needs.
class TokenFieldDelegate {
public:
    enum TokenStyle { RoundedStyle, PlainTextStyle };
    virtual ~TokenFieldDelegate() = default;
    // Which of `pieces`, offered for insertion at gap `index` (drop, paste),
    // to insert. Default: all of them, as offered.
    virtual QStringList tokenFieldShouldAddObjects(TokenField *, const QStringList &pieces, int /*index*/)
    {
        return pieces;
    }
    // How a piece is drawn, and whether it is edited as one unit (a token)
    // or character by character (plain text). Default: a token.
    virtual TokenStyle tokenFieldStyleForRepresentedObject(TokenField *, const QString &) { return RoundedStyle; }
    virtual bool tokenFieldHasMenuForRepresentedObject(TokenField *, const QString &) { return false; }
    // The menu for a token (kept by the delegate); nullptr: none.
    virtual QMenu *tokenFieldMenuForRepresentedObject(TokenField *, const QString &) { return nullptr; }
};

class TokenField : public QWidget {
    Q_OBJECT
public:
    // The MIME type of dragged pieces (a QStringList in a QDataStream).
    static QString piecesMimeType();

    explicit TokenField(QWidget *parent = nullptr);
    ~TokenField() override;

    TokenFieldDelegate *delegate() const { return mDelegate; }
    void setDelegate(TokenFieldDelegate *delegate);

    bool isEditable() const { return mEditable; }
    void setEditable(bool editable);

    // The value, with the piece being edited in its place.
    QString stringValue() const;
    void setStringValue(const QString &value);
    QStringList pieces() const;
    void setPieces(const QStringList &pieces);

    // True when the delegate styles piece `index` of pieces() as a token.
    bool isTokenAt(int index) const;
    // The gap of the caret (0 before the first piece ... pieces().size()),
    // and the text being edited there (empty when none is open).
    int cursorPosition() const;
    QString editingText() const { return mEdit; }
    // Ends the piece being edited (it becomes an ordinary piece).
    void commitEditing();

    // Inserts pieces at gap `index` (clamped; -1 at the end) as a drop or
    // paste does: the delegate filters them first. Counts as a user change.
    void insertPieces(const QStringList &pieces, int index = -1);

    // Geometry, in widget coordinates, of piece `index` of pieces() (while
    // no piece is open for editing), and the piece under a point (-1: none).
    QRect pieceRect(int index) const;
    int pieceAt(const QPoint &pos) const;
    // What a drag of piece `index` carries (caller owns it).
    QMimeData *mimeDataForPiece(int index) const;
    // Pops up the delegate's menu for piece `index`; nullptr when it has none.
    QMenu *popupMenuForPiece(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void editingBegan();
    void textChanged();
    void editingFinished();
    // A piece of a palette (not editable) was double-clicked.
    void pieceDoubleClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // One laid-out item: a piece, or the text being edited (piece -1).
    struct Item {
        int piece = -1;
        QString text;
        bool token = false;
        bool menu = false;
        QRect rect;
    };
    QList<Item> layoutItems(int width) const;
    void relayout();
    bool styledAsToken(const QString &piece) const;
    bool hasMenu(const QString &piece) const;
    int itemWidth(const QString &text, bool token, bool menu) const;
    int lineHeight() const;
    // The gap nearest to a point, and, over plain text, the character offset.
    int gapAt(const QPoint &pos, int *charOffset = nullptr) const;
    void openPiece(int index, int offset);
    void beginChange();  // before each change the user makes
    void endChange();    // after it
    QStringList decodePieces(const QMimeData *data) const;
    QRect menuArrowRect(const QRect &tokenRect) const;
    void typeText(const QString &text);
    QRect caretRect() const;

    TokenFieldDelegate *mDelegate = nullptr;
    bool mEditable = true;
    QStringList mPieces;
    int mCursor = 0;        // gap of the caret, in mPieces
    QString mEdit;          // piece open for editing at mCursor (not in mPieces)
    int mEditPos = 0;       // caret inside mEdit
    bool mEditing = false;  // a change was made since focus came in
    QList<Item> mItems;     // layout for the current width
    int mDropGap = -1;      // insertion mark during a drag over the field
    QPoint mPressPos;
    int mPressPiece = -1;
};
