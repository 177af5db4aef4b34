#include "platform/TokenField.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDrag>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace {
constexpr int kMarginX = 5;
constexpr int kMarginY = 3;
constexpr int kSpacing = 4;
constexpr int kTokenPadding = 7;
constexpr int kArrowWidth = 11;

// Pieces never hold "," (it joins them) nor line breaks; empty ones go.
QStringList cleanPieces(const QStringList &raw)
{
    QStringList out;
    for (const QString &piece : raw) {
        QString p = piece;
        p.replace(QLatin1Char('\n'), QLatin1Char(',')).replace(QLatin1Char('\r'), QLatin1Char(','));
        for (const QString &part : p.split(QLatin1Char(','), Qt::SkipEmptyParts))
            out.append(part);
    }
    return out;
}

// Offsets inside `text` a caret may take (not inside a surrogate pair).
bool isCaretStop(const QString &text, int offset)
{
    return offset <= 0 || offset >= text.size() || !text.at(offset).isLowSurrogate();
}
int stepLeft(const QString &text, int offset)
{
    int o = offset - 1;
    while (o > 0 && !isCaretStop(text, o))
        --o;
    return std::max(o, 0);
}
int stepRight(const QString &text, int offset)
{
    int o = offset + 1;
    while (o < text.size() && !isCaretStop(text, o))
        ++o;
    return std::min<int>(o, int(text.size()));
}
}  // namespace

QString TokenField::piecesMimeType() { return QStringLiteral("application/x-velmora-token-pieces"); }

TokenField::TokenField(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setCursor(Qt::IBeamCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TokenField::~TokenField() = default;

void TokenField::setDelegate(TokenFieldDelegate *delegate)
{
    mDelegate = delegate;
    relayout();
}

void TokenField::setEditable(bool editable)
{
    mEditable = editable;
    setAcceptDrops(editable);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(editable ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (!editable)
        commitEditing();
    update();
}

QString TokenField::stringValue() const
{
    QStringList all = mPieces;
    if (!mEdit.isEmpty())
        all.insert(mCursor, mEdit);
    return all.join(QLatin1Char(','));
}

void TokenField::setStringValue(const QString &value) { setPieces(value.split(QLatin1Char(','))); }

QStringList TokenField::pieces() const
{
    QStringList all = mPieces;
    if (!mEdit.isEmpty())
        all.insert(mCursor, mEdit);
    return all;
}

void TokenField::setPieces(const QStringList &pieces)
{
    mPieces = cleanPieces(pieces);
    mEdit.clear();
    mEditPos = 0;
    mCursor = int(mPieces.size());
    mEditing = false;
    relayout();
}

bool TokenField::isTokenAt(int index) const
{
    const QStringList all = pieces();
    return index >= 0 && index < all.size() && styledAsToken(all.at(index));
}

int TokenField::cursorPosition() const { return mCursor; }

void TokenField::commitEditing()
{
    if (mEdit.isEmpty())
        return;
    mPieces.insert(mCursor, mEdit);
    ++mCursor;
    mEdit.clear();
    mEditPos = 0;
    relayout();
}

void TokenField::insertPieces(const QStringList &offered, int index)
{
    commitEditing();
    if (index < 0 || index > mPieces.size())
        index = int(mPieces.size());
    QStringList accepted = cleanPieces(offered);
    if (mDelegate && !accepted.isEmpty())
        accepted = cleanPieces(mDelegate->tokenFieldShouldAddObjects(this, accepted, index));
    if (accepted.isEmpty())
        return;
    beginChange();
    for (int i = 0; i < accepted.size(); ++i)
        mPieces.insert(index + i, accepted.at(i));
    mCursor = index + int(accepted.size());
    endChange();
}

// --- layout -----------------------------------------------------------------

bool TokenField::styledAsToken(const QString &piece) const
{
    return !mDelegate
           || mDelegate->tokenFieldStyleForRepresentedObject(const_cast<TokenField *>(this), piece)
                  == TokenFieldDelegate::RoundedStyle;
}

bool TokenField::hasMenu(const QString &piece) const
{
    return mDelegate && mDelegate->tokenFieldHasMenuForRepresentedObject(const_cast<TokenField *>(this), piece);
}

int TokenField::lineHeight() const { return fontMetrics().height() + 6; }

int TokenField::itemWidth(const QString &text, bool token, bool menu) const
{
    const int w = fontMetrics().horizontalAdvance(text);
    if (!token)
        return std::max(w, 1);
    return w + 2 * kTokenPadding + (menu ? kArrowWidth : 0);
}

QList<TokenField::Item> TokenField::layoutItems(int width) const
{
    QList<Item> items;
    auto addPiece = [&](int index) {
        Item it;
        it.piece = index;
        it.text = mPieces.at(index);
        it.token = styledAsToken(it.text);
        it.menu = it.token && hasMenu(it.text);
        items.append(it);
    };
    for (int i = 0; i <= mPieces.size(); ++i) {
        if (i == mCursor && !mEdit.isEmpty()) {
            Item edit;
            edit.text = mEdit;
            items.append(edit);
        }
        if (i < mPieces.size())
            addPiece(i);
    }
    const int h = lineHeight();
    int x = kMarginX;
    int y = kMarginY;
    for (Item &it : items) {
        const int w = itemWidth(it.text, it.token, it.menu);
        if (x > kMarginX && x + w > width - kMarginX) {
            x = kMarginX;
            y += h + 2;
        }
        it.rect = QRect(x, y, w, h);
        x += w + kSpacing;
    }
    return items;
}

void TokenField::relayout()
{
    mItems = layoutItems(width());
    updateGeometry();
    update();
}

int TokenField::heightForWidth(int width) const
{
    const QList<Item> items = layoutItems(width);
    int bottom = kMarginY + lineHeight();
    for (const Item &it : items)
        bottom = std::max(bottom, it.rect.bottom() + 1);
    return bottom + kMarginY;
}

QSize TokenField::sizeHint() const
{
    const int w = std::max(width(), 240);
    return {w, heightForWidth(w)};
}

QSize TokenField::minimumSizeHint() const { return {80, lineHeight() + 2 * kMarginY}; }

QRect TokenField::pieceRect(int index) const
{
    for (const Item &it : mItems)
        if (it.piece == index)
            return it.rect;
    return {};
}

int TokenField::pieceAt(const QPoint &pos) const
{
    for (const Item &it : mItems)
        if (it.piece >= 0 && it.rect.contains(pos))
            return it.piece;
    return -1;
}

QRect TokenField::menuArrowRect(const QRect &tokenRect) const
{
    return QRect(tokenRect.right() - kTokenPadding - kArrowWidth + 4, tokenRect.top(), kArrowWidth + kTokenPadding - 2,
                 tokenRect.height());
}

int TokenField::gapAt(const QPoint &pos, int *charOffset) const
{
    if (charOffset)
        *charOffset = -1;
    // The items of the line under the point (the last line below them all).
    int lineTop = -1;
    for (const Item &it : mItems) {
        if (pos.y() >= it.rect.top() - 1 && pos.y() <= it.rect.bottom() + 2) {
            lineTop = it.rect.top();
            break;
        }
    }
    if (lineTop < 0) {
        if (mItems.isEmpty() || pos.y() > mItems.last().rect.bottom())
            return int(mPieces.size());
        lineTop = mItems.first().rect.top();
    }
    // Gaps count pieces only: the piece being edited sits at mCursor.
    int gapAfterLast = -1;
    for (const Item &it : mItems) {
        if (it.rect.top() != lineTop)
            continue;
        const int pieceIndex = it.piece;
        if (pos.x() < it.rect.left() + it.rect.width() / 2 || (!it.token && pos.x() <= it.rect.right())) {
            if (!it.token && pos.x() >= it.rect.left() && charOffset) {
                // Over plain text: the nearest character.
                const QFontMetrics fm = fontMetrics();
                int best = 0;
                int bestDist = std::abs(pos.x() - it.rect.left());
                for (int o = 1; o <= it.text.size(); ++o) {
                    if (!isCaretStop(it.text, o))
                        continue;
                    const int d = std::abs(pos.x() - (it.rect.left() + fm.horizontalAdvance(it.text.left(o))));
                    if (d < bestDist) {
                        best = o;
                        bestDist = d;
                    }
                }
                *charOffset = best;
            }
            return pieceIndex < 0 ? mCursor : pieceIndex;
        }
        gapAfterLast = pieceIndex < 0 ? mCursor : pieceIndex + 1;
    }
    return gapAfterLast < 0 ? int(mPieces.size()) : gapAfterLast;
}

// --- editing ----------------------------------------------------------------

void TokenField::beginChange()
{
    if (!mEditing) {
        mEditing = true;
        emit editingBegan();
    }
}

void TokenField::endChange()
{
    relayout();
    emit textChanged();
}

void TokenField::openPiece(int index, int offset)
{
    commitEditing();
    if (index < 0 || index >= mPieces.size())
        return;
    mEdit = mPieces.takeAt(index);
    mCursor = index;
    mEditPos = std::clamp(offset, 0, int(mEdit.size()));
    relayout();
}

void TokenField::keyPressEvent(QKeyEvent *event)
{
    if (!mEditable) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(stringValue());
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        const QString text = QApplication::clipboard()->text();
        const int gap = mEdit.isEmpty() ? mCursor : mCursor + 1;
        insertPieces(text.split(QLatin1Char(',')), gap);
        return;
    }
    const bool open = !mEdit.isEmpty();
    switch (event->key()) {
    case Qt::Key_Left:
        if (open && mEditPos > 0) {
            mEditPos = stepLeft(mEdit, mEditPos);
        } else {
            const int gap = mCursor;  // before the open piece, if any
            commitEditing();
            mCursor = gap;
            if (gap > 0) {
                const QString &prev = mPieces.at(gap - 1);
                if (styledAsToken(prev))
                    mCursor = gap - 1;
                else
                    openPiece(gap - 1, stepLeft(prev, int(prev.size())));
            }
        }
        update();
        return;
    case Qt::Key_Right:
        if (open && mEditPos < mEdit.size()) {
            mEditPos = stepRight(mEdit, mEditPos);
        } else {
            commitEditing();  // the caret is now after the piece that was open
            const int gap = mCursor;
            if (gap < mPieces.size()) {
                const QString &next = mPieces.at(gap);
                if (styledAsToken(next))
                    mCursor = gap + 1;
                else
                    openPiece(gap, stepRight(next, 0));
            }
        }
        update();
        return;
    case Qt::Key_Home:
        commitEditing();
        mCursor = 0;
        update();
        return;
    case Qt::Key_End:
        commitEditing();
        mCursor = int(mPieces.size());
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!open) {
            event->ignore();  // the window's default button
            return;
        }
        commitEditing();
        return;
    case Qt::Key_Backspace:
        if (open && mEditPos > 0) {
            beginChange();
            const int from = stepLeft(mEdit, mEditPos);
            mEdit.remove(from, mEditPos - from);
            mEditPos = from;
            endChange();
        } else if (mCursor > 0) {
            const int p = mCursor - 1;
            beginChange();
            if (styledAsToken(mPieces.at(p))) {
                mPieces.removeAt(p);
                --mCursor;
            } else if (open) {
                // The caret is at the start of the open piece: the character
                // before it is the last one of the plain piece before.
                QString &prev = mPieces[p];
                prev.truncate(stepLeft(prev, int(prev.size())));
                if (prev.isEmpty()) {
                    mPieces.removeAt(p);
                    --mCursor;
                }
            } else {
                openPiece(p, int(mPieces.at(p).size()));
                const int from = stepLeft(mEdit, mEditPos);
                mEdit.remove(from, mEditPos - from);
                mEditPos = from;
            }
            endChange();
        }
        return;
    case Qt::Key_Delete:
        if (open && mEditPos < mEdit.size()) {
            beginChange();
            const int to = stepRight(mEdit, mEditPos);
            mEdit.remove(mEditPos, to - mEditPos);
            endChange();
        } else {
            const int p = mCursor;  // the piece after the caret (and after the open one)
            if (p >= mPieces.size())
                return;
            beginChange();
            if (styledAsToken(mPieces.at(p))) {
                mPieces.removeAt(p);
            } else if (open) {
                QString &next = mPieces[p];
                next.remove(0, stepRight(next, 0));
                if (next.isEmpty())
                    mPieces.removeAt(p);
            } else {
                openPiece(p, 0);
                mEdit.remove(0, stepRight(mEdit, 0));
            }
            endChange();
        }
        return;
    default: break;
    }

    const QString text = event->text();
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    bool printable = plainKey && !text.isEmpty();
    for (QChar c : text)
        printable = printable && (c.isPrint() || c.isSurrogate());
    if (!printable) {
        QWidget::keyPressEvent(event);
        return;
    }
    typeText(text);
}

void TokenField::typeText(const QString &text)
{
    for (QChar c : text) {
        if (c == QLatin1Char(',')) {
            commitEditing();  // ends the piece; the value stays the same
            continue;
        }
        if (!c.isPrint() && !c.isSurrogate())
            continue;
        beginChange();
        mEdit.insert(mEditPos, c);
        ++mEditPos;
        endChange();
    }
    update();
}

void TokenField::inputMethodEvent(QInputMethodEvent *event)
{
    if (mEditable && !event->commitString().isEmpty())
        typeText(event->commitString());
    event->accept();
}

QRect TokenField::caretRect() const
{
    for (const Item &it : mItems) {
        if (it.piece < 0)
            return QRect(it.rect.left() + fontMetrics().horizontalAdvance(it.text.left(mEditPos)), it.rect.top(), 1,
                         it.rect.height());
        if (it.piece == mCursor)
            return QRect(it.rect.left() - kSpacing / 2, it.rect.top(), 1, it.rect.height());
    }
    if (mItems.isEmpty())
        return QRect(kMarginX, kMarginY, 1, lineHeight());
    const QRect last = mItems.last().rect;
    return QRect(last.right() + kSpacing / 2, last.top(), 1, last.height());
}

QVariant TokenField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return mEditable;
    case Qt::ImCursorRectangle: return caretRect();
    case Qt::ImFont: return font();
    case Qt::ImCursorPosition: return mEditPos;
    case Qt::ImSurroundingText: return mEdit;
    default: return QWidget::inputMethodQuery(query);
    }
}

// --- mouse ------------------------------------------------------------------

void TokenField::mousePressEvent(QMouseEvent *event)
{
    mPressPiece = -1;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    mPressPos = event->position().toPoint();
    const int piece = pieceAt(mPressPos);
    if (piece >= 0) {
        const Item *hit = nullptr;
        for (const Item &it : std::as_const(mItems))
            if (it.piece == piece)
                hit = &it;
        if (hit && hit->menu && menuArrowRect(hit->rect).contains(mPressPos)) {
            popupMenuForPiece(piece);
            return;
        }
        if (hit && (hit->token || !mEditable))
            mPressPiece = piece;  // may become a drag
    }
    if (mEditable)
        setFocus(Qt::MouseFocusReason);
}

void TokenField::mouseMoveEvent(QMouseEvent *event)
{
    if (mPressPiece < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - mPressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    const int piece = mPressPiece;
    mPressPiece = -1;
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeDataForPiece(piece));
    const QRect r = pieceRect(piece);
    if (r.isValid()) {
        drag->setPixmap(grab(r));
        drag->setHotSpot(mPressPos - r.topLeft());
    }
    drag->exec(mEditable ? (Qt::MoveAction | Qt::CopyAction) : Qt::CopyAction, Qt::CopyAction);
}

void TokenField::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPress = event->button() == Qt::LeftButton;
    mPressPiece = -1;
    if (!wasPress || !mEditable)
        return;
    const QPoint pos = event->position().toPoint();
    for (const Item &it : std::as_const(mItems)) {
        if (it.piece < 0 && it.rect.contains(pos)) {  // inside the open piece
            int offset = -1;
            gapAt(pos, &offset);
            if (offset >= 0)
                mEditPos = offset;
            update();
            return;
        }
    }
    commitEditing();  // lays the field out again with every piece closed
    for (const Item &it : std::as_const(mItems)) {
        if (it.piece >= 0 && !it.token && it.rect.contains(pos)) {
            int offset = -1;
            gapAt(pos, &offset);
            openPiece(it.piece, std::max(offset, 0));
            return;
        }
    }
    mCursor = std::clamp(gapAt(pos), 0, int(mPieces.size()));
    update();
}

void TokenField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!mEditable && event->button() == Qt::LeftButton) {
        const int piece = pieceAt(event->position().toPoint());
        if (piece >= 0)
            emit pieceDoubleClicked(piece);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TokenField::contextMenuEvent(QContextMenuEvent *event)
{
    const int piece = pieceAt(event->pos());
    if (piece >= 0 && popupMenuForPiece(piece))
        return;
    QWidget::contextMenuEvent(event);
}

QMenu *TokenField::popupMenuForPiece(int index)
{
    const QStringList all = pieces();
    if (index < 0 || index >= all.size() || !mDelegate)
        return nullptr;
    const QString piece = all.at(index);
    if (!styledAsToken(piece) || !hasMenu(piece))
        return nullptr;
    QMenu *menu = mDelegate->tokenFieldMenuForRepresentedObject(this, piece);
    if (!menu)
        return nullptr;
    const QRect r = pieceRect(index);
    menu->popup(mapToGlobal(r.isValid() ? r.bottomLeft() : QPoint(0, height())));
    return menu;
}

QMimeData *TokenField::mimeDataForPiece(int index) const
{
    const QStringList all = pieces();
    if (index < 0 || index >= all.size())
        return nullptr;
    auto *data = new QMimeData;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The field it comes from, to tell a move within the field (compared, never used).
    out << QStringList{all.at(index)} << qint32(index) << quint64(quintptr(this));
    data->setData(piecesMimeType(), bytes);
    data->setText(all.at(index));
    return data;
}

// --- drag and drop ------------------------------------------------------------

namespace {
// The piece a drag carries and where it was, when it comes from `field`.
bool dragFrom(const QMimeData *data, const TokenField *field, QString *piece, int *index)
{
    if (!data || !data->hasFormat(TokenField::piecesMimeType()))
        return false;
    QDataStream in(data->data(TokenField::piecesMimeType()));
    QStringList list;
    qint32 from = -1;
    quint64 origin = 0;
    in >> list >> from >> origin;
    if (in.status() != QDataStream::Ok || origin != quint64(quintptr(field)) || list.size() != 1)
        return false;
    *piece = list.first();
    *index = from;
    return true;
}
}  // namespace

QStringList TokenField::decodePieces(const QMimeData *data) const
{
    if (!data)
        return {};
    if (data->hasFormat(piecesMimeType())) {
        QDataStream in(data->data(piecesMimeType()));
        QStringList list;
        in >> list;
        return cleanPieces(list);
    }
    if (data->hasText())
        return cleanPieces({data->text()});
    return {};
}

void TokenField::dragEnterEvent(QDragEnterEvent *event)
{
    if (!mEditable || decodePieces(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    commitEditing();
    QString piece;
    int from = -1;
    if (dragFrom(event->mimeData(), this, &piece, &from)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    mDropGap = gapAt(event->position().toPoint());
    update();
}

void TokenField::dragMoveEvent(QDragMoveEvent *event)
{
    if (!mEditable) {
        event->ignore();
        return;
    }
    mDropGap = gapAt(event->position().toPoint());
    QString piece;
    int from = -1;
    if (dragFrom(event->mimeData(), this, &piece, &from)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    update();
}

void TokenField::dragLeaveEvent(QDragLeaveEvent *)
{
    mDropGap = -1;
    update();
}

void TokenField::dropEvent(QDropEvent *event)
{
    mDropGap = -1;
    const QStringList offered = decodePieces(event->mimeData());
    if (!mEditable || offered.isEmpty()) {
        event->ignore();
        update();
        return;
    }
    commitEditing();
    int gap = gapAt(event->position().toPoint());
    QString moving;
    int from = -1;
    if (dragFrom(event->mimeData(), this, &moving, &from)) {
        // A token moved within the field.
        if (from >= 0 && from < mPieces.size() && mPieces.at(from) == moving) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
            if (gap == from || gap == from + 1) {
                update();
                return;  // dropped where it was
            }
            beginChange();
            const QString piece = mPieces.takeAt(from);
            if (gap > from)
                --gap;
            mPieces.insert(gap, piece);
            mCursor = gap + 1;
            endChange();
            return;
        }
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    insertPieces(offered, gap);
    update();
}

// --- focus, size, paint -------------------------------------------------------

void TokenField::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TokenField::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason) {
        update();
        return;  // a menu of ours is up: editing goes on
    }
    commitEditing();
    if (mEditing) {
        mEditing = false;
        emit editingFinished();
    }
    update();
}

void TokenField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    mItems = layoutItems(width());
}

void TokenField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        relayout();
}

void TokenField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (!mEditable)
        frame.state |= QStyle::State_ReadOnly;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, this);

    p.setRenderHint(QPainter::Antialiasing, true);
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const QColor text = pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    QColor fill = pal.color(QPalette::Highlight);
    fill.setAlpha(enabled ? 48 : 24);
    QColor border = pal.color(QPalette::Highlight);
    border.setAlpha(enabled ? 150 : 70);
    const QFontMetrics fm = fontMetrics();

    int caretX = -1;
    int caretTop = kMarginY;
    for (const Item &it : std::as_const(mItems)) {
        if (it.token) {
            QPainterPath path;
            const QRectF r = QRectF(it.rect).adjusted(0.5, 1.5, -0.5, -1.5);
            path.addRoundedRect(r, r.height() / 2, r.height() / 2);
            p.fillPath(path, fill);
            p.setPen(QPen(border, 1));
            p.drawPath(path);
            p.setPen(text);
            QRect textRect = it.rect.adjusted(kTokenPadding, 0, -kTokenPadding - (it.menu ? kArrowWidth : 0), 0);
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, it.text);
            if (it.menu) {
                const QRect a = menuArrowRect(it.rect);
                const QPointF c(a.center().x() - 1, a.center().y() + 1);
                QPainterPath arrow;
                arrow.moveTo(c.x() - 3.5, c.y() - 2);
                arrow.lineTo(c.x() + 3.5, c.y() - 2);
                arrow.lineTo(c.x(), c.y() + 2);
                arrow.closeSubpath();
                p.fillPath(arrow, text);
            }
        } else {
            p.setPen(text);
            p.drawText(it.rect, Qt::AlignVCenter | Qt::AlignLeft, it.text);
        }
        if (it.piece < 0) {
            caretX = it.rect.left() + fm.horizontalAdvance(it.text.left(mEditPos));
            caretTop = it.rect.top();
        }
    }
    auto gapX = [this](int gap, int *top) {
        for (const Item &it : std::as_const(mItems)) {
            if (it.piece == gap || (it.piece < 0 && gap == mCursor)) {
                *top = it.rect.top();
                return it.rect.left() - kSpacing / 2;
            }
        }
        if (mItems.isEmpty()) {
            *top = kMarginY;
            return kMarginX;
        }
        *top = mItems.last().rect.top();
        return mItems.last().rect.right() + kSpacing / 2;
    };
    if (caretX < 0 && mEditable && hasFocus())
        caretX = gapX(mCursor, &caretTop);
    if (mEditable && hasFocus() && caretX >= 0) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(text, 1));
        p.drawLine(caretX, caretTop + 3, caretX, caretTop + lineHeight() - 4);
    }
    if (mDropGap >= 0) {
        int top = kMarginY;
        const int x = gapX(mDropGap, &top);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(pal.color(QPalette::Highlight), 2));
        p.drawLine(x, top + 1, x, top + lineHeight() - 2);
    }
}
