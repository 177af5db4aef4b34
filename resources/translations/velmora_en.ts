<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- One context per subsystem; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>platform</name>
    <message id="OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>support</name>
</context>
<context>
    <name>library</name>
    <message id="library_drag_tip">
        <source>library_drag_tip</source>
        <translation>Drop audio files or folders here</translation>
    </message>
    <message id="ImportingPrgTip">
        <source>ImportingPrgTip</source>
        <translation>Importing files…</translation>
    </message>
    <message id="loading_cancel">
        <source>loading_cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="lib_col_number">
        <source>lib_col_number</source>
        <translation>#</translation>
    </message>
    <message id="lib_col_status">
        <source>lib_col_status</source>
        <translation>Status</translation>
    </message>
    <message id="lib_col_title">
        <source>lib_col_title</source>
        <translation>File Name</translation>
    </message>
    <message id="lib_col_artist">
        <source>lib_col_artist</source>
        <translation>Artist</translation>
    </message>
    <message id="lib_sort_tip">
        <source>lib_sort_tip</source>
        <translation>Sort the library</translation>
    </message>
    <message id="import_panel_title">
        <source>import_panel_title</source>
        <translation>Import Audio Files</translation>
    </message>
    <message id="segment_import">
        <source>segment_import</source>
        <translation>Import files or folders</translation>
    </message>
    <message id="segment_remove">
        <source>segment_remove</source>
        <translation>Remove the selected files from the list</translation>
    </message>
    <message id="segment_clear">
        <source>segment_clear</source>
        <translation>Clear the list</translation>
    </message>
    <message id="segment_reveal">
        <source>segment_reveal</source>
        <translation>Show in the file manager</translation>
    </message>
    <message id="segment_preview">
        <source>segment_preview</source>
        <translation>Preview</translation>
    </message>
    <message id="segment_info">
        <source>segment_info</source>
        <translation>File information</translation>
    </message>
    <message id="segment_movedown">
        <source>segment_movedown</source>
        <translation>Move the selected file down</translation>
    </message>
</context>
<context>
    <name>editing</name>
    <message id="IncreaseTrackNum"><source>IncreaseTrackNum</source><translation>Auto Number</translation></message>
    <message id="Apply to all"><source>Apply to all</source><translation>Apply to all</translation></message>
    <message id="Apply current Title to all files in library"><source>Apply current Title to all files in library</source><translation>Apply the current title to all files in the library</translation></message>
    <message id="Use file name for all Titles"><source>Use file name for all Titles</source><translation>Use file name for all titles</translation></message>
    <message id="Use file name for all Titles in library"><source>Use file name for all Titles in library</source><translation>Every file in the library takes its own file name as title</translation></message>
    <message id="edit_apply_all_tip"><source>edit_apply_all_tip</source><translation>Apply this value to all files in the library when saving all</translation></message>
    <message id="edit_apply_total_tip"><source>edit_apply_total_tip</source><translation>Apply this track total to all files in the library when saving all</translation></message>
    <message id="edit_apply_disc_tip"><source>edit_apply_disc_tip</source><translation>Apply this disc number and total to all files in the library when saving all</translation></message>
    <message id="edit_use_filename"><source>edit_use_filename</source><translation>Use file name as title</translation></message>
    <message id="edit_track_total_tip"><source>edit_track_total_tip</source><translation>Total number of tracks</translation></message>
    <message id="edit_disc_total_tip"><source>edit_disc_total_tip</source><translation>Total number of discs</translation></message>
    <message id="edit_title"><source>edit_title</source><translation>Title:</translation></message>
    <message id="edit_artist"><source>edit_artist</source><translation>Artist:</translation></message>
    <message id="edit_album"><source>edit_album</source><translation>Album:</translation></message>
    <message id="edit_album_artist"><source>edit_album_artist</source><translation>Album Artist:</translation></message>
    <message id="edit_composer"><source>edit_composer</source><translation>Composer:</translation></message>
    <message id="edit_genre"><source>edit_genre</source><translation>Genre:</translation></message>
    <message id="edit_year"><source>edit_year</source><translation>Year:</translation></message>
    <message id="edit_track"><source>edit_track</source><translation>Track:</translation></message>
    <message id="edit_disc"><source>edit_disc</source><translation>Disc:</translation></message>
    <message id="edit_grouping"><source>edit_grouping</source><translation>Grouping:</translation></message>
    <message id="edit_publisher"><source>edit_publisher</source><translation>Publisher:</translation></message>
    <message id="edit_copyright"><source>edit_copyright</source><translation>Copyright:</translation></message>
    <message id="edit_comment"><source>edit_comment</source><translation>Comment:</translation></message>
    <message id="sum_mono"><source>sum_mono</source><translation>Mono</translation></message>
    <message id="sum_stereo"><source>sum_stereo</source><translation>Stereo</translation></message>
    <message id="sum_window_title"><source>sum_window_title</source><translation>File Information</translation></message>
    <message id="sum_tag_version"><source>sum_tag_version</source><translation>Tag Version:</translation></message>
    <message id="sum_kind"><source>sum_kind</source><translation>Kind:</translation></message>
    <message id="sum_size"><source>sum_size</source><translation>Size:</translation></message>
    <message id="sum_channels"><source>sum_channels</source><translation>Channels:</translation></message>
    <message id="sum_bitrate"><source>sum_bitrate</source><translation>Bit Rate:</translation></message>
    <message id="sum_samplerate"><source>sum_samplerate</source><translation>Sample Rate:</translation></message>
    <message id="sum_created"><source>sum_created</source><translation>Created:</translation></message>
    <message id="sum_modified"><source>sum_modified</source><translation>Modified:</translation></message>
    <message id="sum_path"><source>sum_path</source><translation>Location:</translation></message>
    <message id="sum_reveal"><source>sum_reveal</source><translation>Show in File Manager</translation></message>
    <message id="enc_button_tip"><source>enc_button_tip</source><translation>The text encoding that old tags are read in</translation></message>
</context>
<context>
    <name>save</name>
    <message id="SaveSheetInPlace">
        <source>SaveSheetInPlace</source>
        <translation>Save into the files themselves</translation>
    </message>
    <message id="SaveSheetToFolder">
        <source>SaveSheetToFolder</source>
        <translation>Save copies into this folder:</translation>
    </message>
    <message id="SaveSheetBrowse">
        <source>SaveSheetBrowse</source>
        <translation>Browse…</translation>
    </message>
    <message id="SaveSheetClearLibrary">
        <source>SaveSheetClearLibrary</source>
        <translation>Clear the library after saving</translation>
    </message>
    <message id="SaveSheetCancel">
        <source>SaveSheetCancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="SaveSheetSave">
        <source>SaveSheetSave</source>
        <translation>Save</translation>
    </message>
    <message id="SavingPrgTip">
        <source>SavingPrgTip</source>
        <translation>Saving files…</translation>
    </message>
    <message id="NotWritablePath">
        <source>NotWritablePath</source>
        <translation>The output folder does not exist or cannot be written.</translation>
    </message>
    <message id="SingleReplaceTip">
        <source>SingleReplaceTip</source>
        <translation>“%1” already exists in the output folder. Do you want to replace it?</translation>
    </message>
    <message id="GeneralReplaceTip">
        <source>GeneralReplaceTip</source>
        <translation>Replacing it overwrites the file in the output folder with this file and its new tags.</translation>
    </message>
    <message id="Replace">
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message id="Stop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="Keep Both Files">
        <source>Keep Both Files</source>
        <translation>Keep Both Files</translation>
    </message>
    <message id="Apply all">
        <source>Apply all</source>
        <translation>Apply to all</translation>
    </message>
    <message id="FileSaveDone">
        <source>FileSaveDone</source>
        <translation>%1 file(s) saved.</translation>
    </message>
    <message id="SingleFileSaved">
        <source>SingleFileSaved</source>
        <translation>“%1” was saved.</translation>
    </message>
    <message id="UserCanceledTip">
        <source>UserCanceledTip</source>
        <translation>&#10;%1 file(s) were not saved because you stopped the run.</translation>
    </message>
    <message id="FailedFilesTip">
        <source>FailedFilesTip</source>
        <translation>&#10;%1 files could not be written,including:&#10;</translation>
    </message>
</context>
<context>
    <name>app</name>
</context>
<context>
    <name>prefs</name>
    <message id="Trusted Paths">
        <source>Trusted Paths</source>
        <translation>Trusted Paths</translation>
    </message>
</context>
</TS>
