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
    <message id="menu_download">
        <source>menu_download</source>
        <translation>下载封面和歌词</translation>
    </message>
    <message id="menu_download_all">
        <source>menu_download_all</source>
        <translation>下载全部封面和歌词</translation>
    </message>
    <message id="menu_amazon_search">
        <source>menu_amazon_search</source>
        <translation>搜索亚马逊…</translation>
    </message>
    <message id="online_downloading_file">
        <source>online_downloading_file</source>
        <translation>正在下载“%1”</translation>
    </message>
    <message id="net_error_canceled">
        <source>net_error_canceled</source>
        <translation>请求已取消。</translation>
    </message>
</context>
</TS>
