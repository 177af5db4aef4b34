<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The library's import reports and layout texts; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>library2</name>
    <message id="import_refused_title">
        <source>import_refused_title</source>
        <translation>%1 个文件无法导入</translation>
    </message>
    <message id="import_refused_line">
        <source>import_refused_line</source>
        <translation>%1：%2</translation>
    </message>
    <message id="import_refused_more">
        <source>import_refused_more</source>
        <translation>……另有 %1 个</translation>
    </message>
</context>
</TS>
