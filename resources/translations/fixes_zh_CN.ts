<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Texts of the commands and reports that span areas (rename failures, download progress, the
     network client's cancel, the main window's menus); the message id is the key. -->
<context>
    <name>fixes</name>
    <message id="rename_failed_title">
        <source>rename_failed_title</source>
        <translation>%1 个文件无法重命名，仍保留原来的名字</translation>
    </message>
    <message id="rename_failed_line">
        <source>rename_failed_line</source>
        <translation>%1：%2</translation>
    </message>
    <message id="rename_failed_more">
        <source>rename_failed_more</source>
        <translation>… 另有 %1 个</translation>
    </message>
</context>
</TS>
