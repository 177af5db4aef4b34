<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- Saving, its report and sheet, the apply-to-all tip and the guards before files leave the library.
     The message id is the key that the code passes to L10n::text. -->
<context>
    <name>editing2</name>
    <message id="SingleFileUnchanged">
        <source>SingleFileUnchanged</source>
        <translation>“%1” already holds these tags: nothing needed writing.</translation>
    </message>
    <message id="UnchangedFilesTip">
        <source>UnchangedFilesTip</source>
        <translation>&#10;&#10;%1 file(s) already held these tags and were left as they were, including:&#10;</translation>
    </message>
    <message id="NotConvertedFilesTip">
        <source>NotConvertedFilesTip</source>
        <translation>&#10;&#10;%1 file(s) hold text that is not valid %2; that text was kept as it was, including:&#10;</translation>
    </message>
    <message id="LostFilesTip">
        <source>LostFilesTip</source>
        <translation>&#10;%1 files lost,including:&#10;</translation>
    </message>
    <message id="ReadonlyFilesTip">
        <source>ReadonlyFilesTip</source>
        <translation>&#10;&#10;%1 files are not writeable,including:&#10;</translation>
    </message>
    <message id="SaveSheetTitleAll">
        <source>SaveSheetTitleAll</source>
        <translation>Saving %1 file(s) in library</translation>
    </message>
    <message id="SaveSheetTitleOne">
        <source>SaveSheetTitleOne</source>
        <translation>Saving %1</translation>
    </message>
    <message id="Important!">
        <source>Important!</source>
        <translation>“Apply to all” takes effect when you save all files</translation>
    </message>
    <message id="ApplyAllSaveAllTip">
        <source>ApplyAllSaveAllTip</source>
        <translation>A field whose “Apply to all” box is ticked is copied into every file shown in the library when you click “Save All” on the toolbar. “Save” writes only the selected file and copies nothing into the others.</translation>
    </message>
    <message id="Do not show next time">
        <source>Do not show next time</source>
        <translation>Do not show this again</translation>
    </message>
    <message id="RemoveUnsavedTip">
        <source>RemoveUnsavedTip</source>
        <translation>Some of the files to be removed from the library have unsaved changes. If you remove them now, those changes will be lost.</translation>
    </message>
    <message id="Remove">
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message id="Alert">
        <source>Alert</source>
        <translation>Alert</translation>
    </message>
</context>
</TS>
