#include "platform/FilePanel.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMutex>
#include <QScreen>
#include <QTreeView>
#include <memory>

#include "platform/MainThread.h"

namespace {
QMutex gResponderMutex;
FilePanel::Responder gResponder;

// QFileDialog lets the user pick either files or one folder. When both kinds,
// or several folders, may be chosen, the built-in dialog is used with its
// views switched to multiple selection, and "Open" takes whatever rows are
// selected instead of stepping into a selected folder.
class MixedSelectionDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList chosen() const { return mChosen.isEmpty() ? selectedFiles() : mChosen; }

    // The list and the detail views of the files (not the header of the
    // detail view, which shares their model and selection).
    QList<QAbstractItemView *> fileViews() const
    {
        QList<QAbstractItemView *> views;
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>())
            if (qobject_cast<QFileSystemModel *>(view->model()) && !qobject_cast<QHeaderView *>(view))
                views.append(view);
        return views;
    }

    void enableMultipleSelection()
    {
        for (QAbstractItemView *view : fileViews())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }

protected:
    void accept() override
    {
        // The shown view's selection, each path once: the two views share one selection.
        QStringList paths;
        for (QAbstractItemView *view : fileViews()) {
            auto *model = static_cast<QFileSystemModel *>(view->model());
            if (!view->isVisible() || !view->selectionModel())
                continue;
            for (const QModelIndex &index : view->selectionModel()->selectedRows()) {
                const QString path = model->filePath(index);
                if (!paths.contains(path))
                    paths.append(path);
            }
        }
        if (paths.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        mChosen = paths;
        QDialog::accept();
    }

    void showEvent(QShowEvent *event) override
    {
        QFileDialog::showEvent(event);
        fitColumns();
    }

private:
    // The detail view's name column takes the room the size, kind and date
    // columns leave once they show their whole texts.
    void fitColumns()
    {
        for (QAbstractItemView *view : fileViews()) {
            auto *tree = qobject_cast<QTreeView *>(view);
            if (!tree)
                continue;
            QHeaderView *header = tree->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int c = 1; c < header->count(); ++c)
                header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        }
    }

    QStringList mChosen;
};

MixedSelectionDialog *makeDialog(const FilePanelRequest &r)
{
    auto *dialog = new MixedSelectionDialog(r.parent, r.title, r.directory);
    const bool mixed = r.chooseFolders && (r.chooseFiles || r.multiple);
    if (mixed)
        dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (r.chooseFiles) {
        dialog->setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!r.fileTypes.isEmpty()) {
            QStringList patterns;
            for (const QString &ext : r.fileTypes)
                patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
            dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
        }
    } else {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    }
    if (!r.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, r.prompt);
    if (!r.message.isEmpty())
        dialog->setLabelText(QFileDialog::LookIn, r.message);
    if (r.parent)
        dialog->setWindowModality(Qt::WindowModal);
    if (mixed && r.multiple)
        dialog->enableMultipleSelection();
    // Room for long names and every column, within the screen it opens on.
    QSize size(900, 560);
    if (const QScreen *screen = r.parent ? r.parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog->resize(size.expandedTo(dialog->minimumSizeHint()));
    return dialog;
}

QStringList chosenPaths(const MixedSelectionDialog &dialog, const FilePanelRequest &r)
{
    QStringList paths = dialog.chosen();
    if (!r.multiple && paths.size() > 1)
        paths = paths.mid(0, 1);
    return paths;
}

QStringList runDialog(const FilePanelRequest &r)
{
    std::unique_ptr<MixedSelectionDialog> dialog(makeDialog(r));
    if (dialog->exec() != QDialog::Accepted)
        return {};
    return chosenPaths(*dialog, r);
}
}  // namespace

QFileDialog *FilePanel::makeDialogForTesting(const FilePanelRequest &request) { return makeDialog(request); }

QStringList FilePanel::chosenPathsForTesting(const QFileDialog *dialog, const FilePanelRequest &request)
{
    return chosenPaths(*static_cast<const MixedSelectionDialog *>(dialog), request);
}

QStringList FilePanel::run(const FilePanelRequest &request)
{
    Responder responder;
    {
        QMutexLocker lock(&gResponderMutex);
        responder = gResponder;
    }
    if (responder)
        return responder(request);
    QStringList out;
    MainThread::postAndWait([&] { out = runDialog(request); });
    return out;
}

QString FilePanel::chooseFolder(const QString &title, const QString &directory, QWidget *parent)
{
    FilePanelRequest r;
    r.chooseFiles = false;
    r.chooseFolders = true;
    r.title = title;
    r.directory = directory;
    r.parent = parent;
    const QStringList paths = run(r);
    return paths.isEmpty() ? QString() : paths.first();
}

void FilePanel::setResponder(Responder responder)
{
    QMutexLocker lock(&gResponderMutex);
    gResponder = std::move(responder);
}

ScriptedFilePanels::ScriptedFilePanels()
{
    FilePanel::setResponder([this](const FilePanelRequest &r) {
        mAsked.append(r);
        return mAnswers.isEmpty() ? QStringList() : mAnswers.takeFirst();
    });
}

ScriptedFilePanels::~ScriptedFilePanels() { FilePanel::setResponder(nullptr); }
