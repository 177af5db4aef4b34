#pragma once
// Copying the ticked apply-to-all values of the edit panels into every shown
// file, just before a save of the library writes them. Pure: no widget, no
// disk; the hub gathers the entries from its panels and calls this.
#include <QList>

#include "editing/KQBaseTabItemViewCtl.h"
#include "engine/OrvaAudioFile.h"

namespace ApplyAll {

// Leading integer of a text as a user typed it ("12", " 7", "05", "12abc" -> 12;
// "", "abc" -> 0), the way the track fields are read everywhere.
int leadingInt(const QString &text);

// A track text with its number taken from `track` ("3", "7/10", "" ...) and
// the given total: "3/12", "7/12", "0/12". Leading zeros are dropped.
QString trackWithTotal(const QString &track, int total);

// Every shown file takes the auto-numbering flag of the file in the editor and
// is marked so the save rewrites it even when no entry applies to it.
void markShownFiles(const QList<OrvaAudioFilePtr> &shownFiles, bool trackAuto);

// Writes each entry, in order, into each shown file, in order. An entry
// without "String" removes its field; "TotalTrack" rewrites the track's
// total (a total of 0 or less, or not a number, writes nothing); "Title"
// with "UseFilename" takes the file's name without extension.
void writeEntries(const QList<ApplyAllEntry> &entries, const QList<OrvaAudioFilePtr> &shownFiles);

}  // namespace ApplyAll

// Both steps at once: markShownFiles, then writeEntries. The hub runs its
// panels' serializeEditPanelToItem before calling this (the panel writes only
// touch the shown file in the editor, whose flag is the one given here).
void applyAllEntries(const QList<ApplyAllEntry> &entries, const QList<OrvaAudioFilePtr> &shownFiles,
                     bool trackAuto);
