<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- Renaming: token texts, the pattern panel, the rename sheet and its run. The message id is the key. -->
<context>
    <name>rename</name>
    <message id="token_Filename">
        <source>token_Filename</source>
        <translation>Filename</translation>
    </message>
    <message id="token_Title">
        <source>token_Title</source>
        <translation>Title</translation>
    </message>
    <message id="token_TrackNumber">
        <source>token_TrackNumber</source>
        <translation>Track</translation>
    </message>
    <message id="token_Artist">
        <source>token_Artist</source>
        <translation>Artist</translation>
    </message>
    <message id="token_Album">
        <source>token_Album</source>
        <translation>Album</translation>
    </message>
    <message id="token_AlbumArtist">
        <source>token_AlbumArtist</source>
        <translation>Album Artist</translation>
    </message>
    <message id="token_Year">
        <source>token_Year</source>
        <translation>Year</translation>
    </message>
    <message id="token_Genre">
        <source>token_Genre</source>
        <translation>Genre</translation>
    </message>
    <message id="token_Publisher">
        <source>token_Publisher</source>
        <translation>Publisher</translation>
    </message>
    <message id="token_Composer">
        <source>token_Composer</source>
        <translation>Composer</translation>
    </message>
    <message id="token_Copyright">
        <source>token_Copyright</source>
        <translation>Copyright</translation>
    </message>
    <message id="token_DateCreated">
        <source>token_DateCreated</source>
        <translation>Date Created</translation>
    </message>
    <message id="token_DateModified">
        <source>token_DateModified</source>
        <translation>Date Modified</translation>
    </message>
    <message id="alert_rename_format_empty">
        <source>alert_rename_format_empty</source>
        <translation>The pattern cannot be empty. It is set back to the file name.</translation>
    </message>
    <message id="Authorize">
        <source>Authorize</source>
        <translation>Authorize</translation>
    </message>
    <message id="Renaming">
        <source>Renaming</source>
        <translation>Renaming files…</translation>
    </message>
    <message id="Renaming %@">
        <source>Renaming %@</source>
        <translation>Renaming %1</translation>
    </message>
    <message id="rename_window_title">
        <source>rename_window_title</source>
        <translation>Rename Files</translation>
    </message>
    <message id="rename_previous">
        <source>rename_previous</source>
        <translation>◀ Previous</translation>
    </message>
    <message id="rename_previous_tip">
        <source>rename_previous_tip</source>
        <translation>Show the previous file of the library (Ctrl+Up)</translation>
    </message>
    <message id="rename_next">
        <source>rename_next</source>
        <translation>Next ▶</translation>
    </message>
    <message id="rename_next_tip">
        <source>rename_next_tip</source>
        <translation>Show the next file of the library (Ctrl+Down)</translation>
    </message>
    <message id="rename_in_place">
        <source>rename_in_place</source>
        <translation>Rename the files in their own folders</translation>
    </message>
    <message id="rename_to_folder">
        <source>rename_to_folder</source>
        <translation>Move them into:</translation>
    </message>
    <message id="rename_browse">
        <source>rename_browse</source>
        <translation>Browse…</translation>
    </message>
    <message id="rename_browse_title">
        <source>rename_browse_title</source>
        <translation>Choose the folder to move the renamed files into</translation>
    </message>
    <message id="rename_apply_all">
        <source>rename_apply_all</source>
        <translation>Rename every file shown in the library</translation>
    </message>
    <message id="rename_start">
        <source>rename_start</source>
        <translation>Rename</translation>
    </message>
    <message id="rename_pattern_label">
        <source>rename_pattern_label</source>
        <translation>Pattern:</translation>
    </message>
    <message id="rename_pattern_tip">
        <source>rename_pattern_tip</source>
        <translation>Type text between the tokens; a comma or Return ends a piece. Backspace removes a whole token.</translation>
    </message>
    <message id="rename_palette_label">
        <source>rename_palette_label</source>
        <translation>Tokens:</translation>
    </message>
    <message id="rename_palette_tip">
        <source>rename_palette_tip</source>
        <translation>Drag a token into the pattern, or double-click it to add it at the cursor.</translation>
    </message>
    <message id="rename_preview_label">
        <source>rename_preview_label</source>
        <translation>New name:</translation>
    </message>
    <message id="rename_enable">
        <source>rename_enable</source>
        <translation>Enable</translation>
    </message>
    <message id="rename_warning_empty">
        <source>rename_warning_empty</source>
        <translation>The pattern gives this file no name: it will be left as it is.</translation>
    </message>
    <message id="rename_warning_unusable">
        <source>rename_warning_unusable</source>
        <translation>"." and ".." cannot be file names: this file will be left as it is.</translation>
    </message>
    <message id="rename_warning_same">
        <source>rename_warning_same</source>
        <translation>The name stays the same: this file will be skipped.</translation>
    </message>
    <message id="rename_warning_shortened">
        <source>rename_warning_shortened</source>
        <translation>The name is longer than the folder allows; it is shortened to fit.</translation>
    </message>
</context>
</TS>
