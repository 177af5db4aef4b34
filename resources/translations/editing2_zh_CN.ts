<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Saving, its report and sheet, the apply-to-all tip and the guards before files leave the library.
     The message id is the key that the code passes to L10n::text. -->
<context>
    <name>editing2</name>
    <message id="SingleFileUnchanged">
        <source>SingleFileUnchanged</source>
        <translation>“%1”已包含这些标签，无需写入。</translation>
    </message>
    <message id="UnchangedFilesTip">
        <source>UnchangedFilesTip</source>
        <translation>&#10;&#10;%1 个文件已包含这些标签，保持原样，包括：&#10;</translation>
    </message>
    <message id="NotConvertedFilesTip">
        <source>NotConvertedFilesTip</source>
        <translation>&#10;&#10;%1 个文件中有不符合 %2 编码的文字，这些文字保持原样，包括：&#10;</translation>
    </message>
    <message id="LostFilesTip">
        <source>LostFilesTip</source>
        <translation>&#10;%1 个文件已不存在，包括：&#10;</translation>
    </message>
    <message id="ReadonlyFilesTip">
        <source>ReadonlyFilesTip</source>
        <translation>&#10;&#10;%1 个文件不可写入，包括：&#10;</translation>
    </message>
    <message id="SaveSheetTitleAll">
        <source>SaveSheetTitleAll</source>
        <translation>正在保存资料库中的 %1 个文件</translation>
    </message>
    <message id="SaveSheetTitleOne">
        <source>SaveSheetTitleOne</source>
        <translation>正在保存 %1</translation>
    </message>
    <message id="Important!">
        <source>Important!</source>
        <translation>“应用到全部”在“全部保存”时生效</translation>
    </message>
    <message id="ApplyAllSaveAllTip">
        <source>ApplyAllSaveAllTip</source>
        <translation>勾选了“应用到全部”的栏目，会在您点击工具栏上的“全部保存”时写入资料库中显示的每个文件。“保存”只写入所选文件，不会复制到其他文件。</translation>
    </message>
    <message id="Do not show next time">
        <source>Do not show next time</source>
        <translation>不再显示</translation>
    </message>
    <message id="RemoveUnsavedTip">
        <source>RemoveUnsavedTip</source>
        <translation>要从资料库移除的文件中有未保存的修改。现在移除，这些修改将会丢失。</translation>
    </message>
    <message id="Remove">
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message id="Alert">
        <source>Alert</source>
        <translation>提示</translation>
    </message>
</context>
</TS>
