<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The filename-to-tag window: tag menu, window, help text and pattern errors. The message id is the key that the code passes to L10n::text. -->
<context>
    <name>filenametotag</name>
    <message id="Title"><source>Title</source><translation>Title</translation></message>
    <message id="TrackNumber"><source>TrackNumber</source><translation>Track Number</translation></message>
    <message id="TotalTracks"><source>TotalTracks</source><translation>Total Tracks</translation></message>
    <message id="Artist"><source>Artist</source><translation>Artist</translation></message>
    <message id="Album"><source>Album</source><translation>Album</translation></message>
    <message id="AlbumArtist"><source>AlbumArtist</source><translation>Album Artist</translation></message>
    <message id="Year"><source>Year</source><translation>Year</translation></message>
    <message id="Genre"><source>Genre</source><translation>Genre</translation></message>
    <message id="Publisher"><source>Publisher</source><translation>Publisher</translation></message>
    <message id="Composer"><source>Composer</source><translation>Composer</translation></message>
    <message id="Copyright"><source>Copyright</source><translation>Copyright</translation></message>
    <message id="DiscNumber"><source>DiscNumber</source><translation>Disc Number</translation></message>
    <message id="TotalDiscs"><source>TotalDiscs</source><translation>Total Discs</translation></message>
    <message id="Grouping"><source>Grouping</source><translation>Grouping</translation></message>
    <message id="Comments"><source>Comments</source><translation>Comments</translation></message>
    <message id="unkown"><source>unkown</source><translation>None (no tag)</translation></message>
    <message id="Convert part of filename to tags using regular expression, click &quot;Apply to all&quot; to apply batch operations"><source>Convert part of filename to tags using regular expression, click "Apply to all" to apply batch operations</source><translation>Fill tags from parts of the file names with regular expressions: each rule takes the first text its expression matches in a file name (without the extension) into the chosen tag. Click "Apply to all" to run the rules over every listed file.</translation></message>
    <message id="fnt_window_title"><source>fnt_window_title</source><translation>Filename to Tag</translation></message>
    <message id="fnt_file_name"><source>fnt_file_name</source><translation>File name:</translation></message>
    <message id="fnt_col_expression"><source>fnt_col_expression</source><translation>Regular Expression</translation></message>
    <message id="fnt_col_arrow"><source>fnt_col_arrow</source><translation>Aa</translation></message>
    <message id="fnt_col_arrow_tip"><source>fnt_col_arrow_tip</source><translation>Match without regard to letter case</translation></message>
    <message id="fnt_col_tag"><source>fnt_col_tag</source><translation>Tag</translation></message>
    <message id="fnt_col_preview"><source>fnt_col_preview</source><translation>Preview</translation></message>
    <message id="fnt_add_rule"><source>fnt_add_rule</source><translation>Add a rule (Ctrl+N)</translation></message>
    <message id="fnt_delete_rule"><source>fnt_delete_rule</source><translation>Delete the selected rule (Delete)</translation></message>
    <message id="fnt_help"><source>fnt_help</source><translation>Help (F1)</translation></message>
    <message id="fnt_close"><source>fnt_close</source><translation>Close</translation></message>
    <message id="fnt_apply_all"><source>fnt_apply_all</source><translation>Apply to all</translation></message>
    <message id="fnt_learn_more"><source>fnt_learn_more</source><translation>Learn more about regular expressions</translation></message>
    <message id="fnt_progress_tip"><source>fnt_progress_tip</source><translation>Filling tags from file names…</translation></message>
    <message id="fnt_progress_text"><source>fnt_progress_text</source><translation>%1 of %2 files</translation></message>
    <message id="fnt_err_at"><source>fnt_err_at</source><translation>%1 (at character %2).</translation></message>
    <message id="fnt_err_at_line"><source>fnt_err_at_line</source><translation>%1 (line %2, character %3).</translation></message>
    <message id="fnt_err_paren"><source>fnt_err_paren</source><translation>The parentheses do not match</translation></message>
    <message id="fnt_err_syntax"><source>fnt_err_syntax</source><translation>A character has a special meaning here and cannot stand alone</translation></message>
    <message id="fnt_err_escape"><source>fnt_err_escape</source><translation>Unknown backslash escape</translation></message>
    <message id="fnt_err_property"><source>fnt_err_property</source><translation>Unknown Unicode property</translation></message>
    <message id="fnt_err_unsupported"><source>fnt_err_unsupported</source><translation>This construct is not supported</translation></message>
    <message id="fnt_err_number"><source>fnt_err_number</source><translation>A number in {} is too big</translation></message>
    <message id="fnt_err_interval"><source>fnt_err_interval</source><translation>The repetition in {} is not valid</translation></message>
    <message id="fnt_err_max_lt_min"><source>fnt_err_max_lt_min</source><translation>In {min,max} the maximum is smaller than the minimum</translation></message>
    <message id="fnt_err_backref"><source>fnt_err_backref</source><translation>The back-reference names a group that does not exist</translation></message>
    <message id="fnt_err_flag"><source>fnt_err_flag</source><translation>Unknown mode flag</translation></message>
    <message id="fnt_err_lookbehind"><source>fnt_err_lookbehind</source><translation>A look-behind must have a limited length</translation></message>
    <message id="fnt_err_bracket"><source>fnt_err_bracket</source><translation>A [ has no matching ]</translation></message>
    <message id="fnt_err_range"><source>fnt_err_range</source><translation>A character range in [] is not valid</translation></message>
    <message id="fnt_err_group_name"><source>fnt_err_group_name</source><translation>The group name is not valid</translation></message>
    <message id="fnt_err_too_big"><source>fnt_err_too_big</source><translation>The expression is too long</translation></message>
    <message id="fnt_fix_paren"><source>fnt_fix_paren</source><translation>Every ( needs a matching ). To match a parenthesis itself, write \( or \).</translation></message>
    <message id="fnt_fix_escape"><source>fnt_fix_escape</source><translation>To match one of . * + ? ( ) [ ] { } | ^ $ \ itself, put a backslash before it.</translation></message>
    <message id="fnt_fix_backslash"><source>fnt_fix_backslash</source><translation>To match a backslash itself, write \\.</translation></message>
    <message id="fnt_fix_interval"><source>fnt_fix_interval</source><translation>Write the repetition as {n}, {n,} or {min,max}, for example \d{2,4}.</translation></message>
    <message id="fnt_fix_lookbehind"><source>fnt_fix_lookbehind</source><translation>Use a fixed number of repetitions inside (?&lt;=…) instead of * or +.</translation></message>
    <message id="fnt_fix_bracket"><source>fnt_fix_bracket</source><translation>Close the character set with ], and write a range as a-z. To match [ itself, write \[.</translation></message>
</context>
</TS>
