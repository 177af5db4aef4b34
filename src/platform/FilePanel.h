#pragma once
// Open dialogs and folder choosers go through FilePanel::run. In the
// application it shows a QFileDialog (window-modal over `parent` when given,
// like a sheet). Tests install a scripted responder that answers in turn with
// lists of paths and records what was asked, so no real dialog ever blocks.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

struct FilePanelRequest {
    bool chooseFiles = true;
    bool chooseFolders = false;
    bool multiple = false;
    QStringList fileTypes;  // allowed extensions without the dot ("mp3"); empty: any file
    QString title;
    QString message;    // shown above the file list
    QString prompt;     // text of the accept button; empty: the toolkit's
    QString directory;  // where the panel opens; empty: the last place or home
    QWidget *parent = nullptr;
};

namespace FilePanel {
// Absolute paths of the chosen files and folders, in the order the panel
// returns them; empty when the user cancelled.
QStringList run(const FilePanelRequest &request);

// Convenience: one folder, or empty on cancel.
QString chooseFolder(const QString &title, const QString &directory = {}, QWidget *parent = nullptr);

// The dialog run() shows for a request, made but not shown (the caller owns
// it), and what it returns once accepted: tests show it, pick rows and accept
// it without a blocking exec().
QFileDialog *makeDialogForTesting(const FilePanelRequest &request);
QStringList chosenPathsForTesting(const QFileDialog *dialog, const FilePanelRequest &request);

using Responder = std::function<QStringList(const FilePanelRequest &)>;
// Tests: replace the real panel. nullptr restores it.
void setResponder(Responder responder);
}  // namespace FilePanel

// Test helper: answers with the queued path lists in turn (empty, i.e. cancel,
// once they run out) and keeps every request it saw.
class ScriptedFilePanels {
public:
    ScriptedFilePanels();
    ~ScriptedFilePanels();
    void answer(const QStringList &paths) { mAnswers.append(paths); }
    void cancel() { mAnswers.append(QStringList()); }
    const QList<FilePanelRequest> &asked() const { return mAsked; }
    int count() const { return int(mAsked.size()); }

private:
    QList<QStringList> mAnswers;
    QList<FilePanelRequest> mAsked;
};
