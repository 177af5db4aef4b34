#include "platform/FilePanel.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMutex>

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

    void enableMultipleSelection()
    {
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>()) {
            if (qobject_cast<QFileSystemModel *>(view->model()))
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }

protected:
    void accept() override
    {
        QStringList paths;
        for (QAbstractItemView *view : findChildren<QAbstractItemView *>()) {
            auto *model = qobject_cast<QFileSystemModel *>(view->model());
            if (!model || !view->isVisible() || !view->selectionModel())
                continue;
            for (const QModelIndex &index : view->selectionModel()->selectedRows())
                paths.append(model->filePath(index));
        }
        if (paths.isEmpty()) {
            QFileDialog::accept();
            return;
        }
        mChosen = paths;
        QDialog::accept();
    }

private:
    QStringList mChosen;
};

QStringList runDialog(const FilePanelRequest &r)
{
    MixedSelectionDialog dialog(r.parent, r.title, r.directory);
    const bool mixed = r.chooseFolders && (r.chooseFiles || r.multiple);
    if (mixed)
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (r.chooseFiles) {
        dialog.setFileMode(r.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!r.fileTypes.isEmpty()) {
            QStringList patterns;
            for (const QString &ext : r.fileTypes)
                patterns << QStringLiteral("*.") + ext.toLower() << QStringLiteral("*.") + ext.toUpper();
            dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
        }
    } else {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    if (!r.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, r.prompt);
    if (!r.message.isEmpty())
        dialog.setLabelText(QFileDialog::LookIn, r.message);
    if (r.parent)
        dialog.setWindowModality(Qt::WindowModal);
    if (mixed && r.multiple)
        dialog.enableMultipleSelection();
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList paths = dialog.chosen();
    if (!r.multiple && paths.size() > 1)
        paths = paths.mid(0, 1);
    return paths;
}
}  // namespace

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
