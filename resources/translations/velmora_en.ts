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
    <message id="ScanningPrgText">
        <source>ScanningPrgText</source>
        <translation>Scanning folders…</translation>
    </message>
    <message id="preview_mono">
        <source>preview_mono</source>
        <translation>mono</translation>
    </message>
    <message id="preview_stereo">
        <source>preview_stereo</source>
        <translation>stereo</translation>
    </message>
    <message id="preview_channels">
        <source>preview_channels</source>
        <translation>%1 channels</translation>
    </message>
    <message id="search_filename">
        <source>search_filename</source>
        <translation>File Name</translation>
    </message>
    <message id="search_title">
        <source>search_title</source>
        <translation>Title</translation>
    </message>
    <message id="search_artist">
        <source>search_artist</source>
        <translation>Artist</translation>
    </message>
    <message id="search_album">
        <source>search_album</source>
        <translation>Album</translation>
    </message>
    <message id="search_albumArtist">
        <source>search_albumArtist</source>
        <translation>Album Artist</translation>
    </message>
    <message id="search_composer">
        <source>search_composer</source>
        <translation>Composer</translation>
    </message>
    <message id="search_genre">
        <source>search_genre</source>
        <translation>Genre</translation>
    </message>
    <message id="search_year">
        <source>search_year</source>
        <translation>Year</translation>
    </message>
    <message id="search_category_tip">
        <source>search_category_tip</source>
        <translation>Choose the field to search</translation>
    </message>
    <message id="sort_filename">
        <source>sort_filename</source>
        <translation>File Name</translation>
    </message>
    <message id="sort_title">
        <source>sort_title</source>
        <translation>Title</translation>
    </message>
    <message id="sort_album">
        <source>sort_album</source>
        <translation>Album</translation>
    </message>
    <message id="sort_artist">
        <source>sort_artist</source>
        <translation>Artist</translation>
    </message>
    <message id="sort_albumartist">
        <source>sort_albumartist</source>
        <translation>Album Artist</translation>
    </message>
    <message id="sort_genre">
        <source>sort_genre</source>
        <translation>Genre</translation>
    </message>
    <message id="sort_composer">
        <source>sort_composer</source>
        <translation>Composer</translation>
    </message>
    <message id="sort_publisher">
        <source>sort_publisher</source>
        <translation>Publisher</translation>
    </message>
    <message id="sort_year">
        <source>sort_year</source>
        <translation>Year</translation>
    </message>
    <message id="sort_asend">
        <source>sort_asend</source>
        <translation>Ascending</translation>
    </message>
    <message id="sort_desend">
        <source>sort_desend</source>
        <translation>Descending</translation>
    </message>
    <message id="preview_title">
        <source>preview_title</source>
        <translation>Preview</translation>
    </message>
    <message id="preview_artist">
        <source>preview_artist</source>
        <translation>Artist:</translation>
    </message>
    <message id="preview_album">
        <source>preview_album</source>
        <translation>Album:</translation>
    </message>
    <message id="preview_duration">
        <source>preview_duration</source>
        <translation>Duration:</translation>
    </message>
    <message id="preview_properties">
        <source>preview_properties</source>
        <translation>Audio:</translation>
    </message>
    <message id="preview_no_cover">
        <source>preview_no_cover</source>
        <translation>No Cover</translation>
    </message>
    <message id="preview_play">
        <source>preview_play</source>
        <translation>Play</translation>
    </message>
    <message id="preview_stop">
        <source>preview_stop</source>
        <translation>Stop</translation>
    </message>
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
    <message id="Warning"><source>Warning</source><translation>Warning</translation></message>
    <message id="Exit Confirm Tip"><source>Exit Confirm Tip</source><translation>Some files have unsaved changes. If you exit now, those changes will be lost.</translation></message>
    <message id="Exit"><source>Exit</source><translation>Exit</translation></message>
    <message id="Cancel"><source>Cancel</source><translation>Cancel</translation></message>
    <message id="Warning!"><source>Warning!</source><translation>Warning!</translation></message>
    <message id="The library is filtered with keyword"><source>The library is filtered with keyword</source><translation>The library is filtered by a search keyword. Save only the files shown, or the whole library?</translation></message>
    <message id="Save Filtered Library"><source>Save Filtered Library</source><translation>Save Filtered Library</translation></message>
    <message id="Save Whole Library"><source>Save Whole Library</source><translation>Save Whole Library</translation></message>
    <message id="Warnning!"><source>Warnning!</source><translation>Warning!</translation></message>
    <message id="RestoreAllTip"><source>RestoreAllTip</source><translation>All unsaved changes of the listed files will be discarded and their tags read again from disk.</translation></message>
    <message id="Confirm"><source>Confirm</source><translation>Confirm</translation></message>
    <message id="Do you want to save changes before rename? if not, the changes will be discarded after rename operation!"><source>Do you want to save changes before rename? if not, the changes will be discarded after rename operation!</source><translation>Do you want to save your changes before renaming? If not, they will be discarded by the rename.</translation></message>
    <message id="Save Changes"><source>Save Changes</source><translation>Save Changes</translation></message>
    <message id="Discard"><source>Discard</source><translation>Discard</translation></message>
    <message id="StatusBarInfo"><source>StatusBarInfo</source><translation>%1 file(s), total time %2</translation></message>
    <message id="Download"><source>Download</source><translation>Download</translation></message>
    <message id="Download artwork and lyric for selected file,artist and album required"><source>Download artwork and lyric for selected file,artist and album required</source><translation>Download artwork and lyrics for the selected file (artist and album required)</translation></message>
    <message id="Download All"><source>Download All</source><translation>Download All</translation></message>
    <message id="Download artworks and lyrics of all files from internet"><source>Download artworks and lyrics of all files from internet</source><translation>Download artwork and lyrics of all files from the internet</translation></message>
    <message id="Preferences"><source>Preferences</source><translation>Preferences</translation></message>
    <message id="Preferences..."><source>Preferences...</source><translation>Preferences…</translation></message>
    <message id="Save All"><source>Save All</source><translation>Save All</translation></message>
    <message id="Restore All"><source>Restore All</source><translation>Restore All</translation></message>
    <message id="Amazon"><source>Amazon</source><translation>Amazon</translation></message>
    <message id="Filename To Tag"><source>Filename To Tag</source><translation>Filename to Tag</translation></message>
    <message id="Rename"><source>Rename</source><translation>Rename</translation></message>
    <message id="Toolbar"><source>Toolbar</source><translation>Toolbar</translation></message>
    <message id="menu_file"><source>menu_file</source><translation>&amp;File</translation></message>
    <message id="menu_edit"><source>menu_edit</source><translation>&amp;Edit</translation></message>
    <message id="menu_go"><source>menu_go</source><translation>&amp;Go</translation></message>
    <message id="menu_tools"><source>menu_tools</source><translation>&amp;Tools</translation></message>
    <message id="Open..."><source>Open...</source><translation>Open…</translation></message>
    <message id="Save"><source>Save</source><translation>Save</translation></message>
    <message id="Restore"><source>Restore</source><translation>Restore</translation></message>
    <message id="Clear Library"><source>Clear Library</source><translation>Clear Library</translation></message>
    <message id="Quit"><source>Quit</source><translation>Quit</translation></message>
    <message id="Previous File"><source>Previous File</source><translation>Previous File</translation></message>
    <message id="Next File"><source>Next File</source><translation>Next File</translation></message>
    <message id="Previous Tab"><source>Previous Tab</source><translation>Previous Tab</translation></message>
    <message id="Next Tab"><source>Next Tab</source><translation>Next Tab</translation></message>
    <message id="File Info"><source>File Info</source><translation>File Info</translation></message>
    <message id="tab_tags"><source>tab_tags</source><translation>Tags</translation></message>
    <message id="tab_lyrics"><source>tab_lyrics</source><translation>Lyrics</translation></message>
    <message id="app_description"><source>app_description</source><translation>Velmora edits the tags of MP3, FLAC, M4A, APE and OGG files.</translation></message>
    <message id="app_files_argument"><source>app_files_argument</source><translation>Audio files or folders to add to the library.</translation></message>
</context>
<context>
    <name>prefs</name>
    <message id="Trusted Paths">
        <source>Trusted Paths</source>
        <translation>Trusted Paths</translation>
    </message>
</context>
</TS>
