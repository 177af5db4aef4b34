<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- Texts of the commands and reports that span areas (rename failures, download progress, the
     network client's cancel, the main window's menus); the message id is the key. -->
<context>
    <name>fixes</name>
    <message id="rename_failed_title">
        <source>rename_failed_title</source>
        <translation>%1 file(s) could not be renamed and keep their names</translation>
    </message>
    <message id="rename_failed_line">
        <source>rename_failed_line</source>
        <translation>%1: %2</translation>
    </message>
    <message id="rename_failed_more">
        <source>rename_failed_more</source>
        <translation>… and %1 more</translation>
    </message>
    <message id="menu_download">
        <source>menu_download</source>
        <translation>Download Artwork and Lyrics</translation>
    </message>
    <message id="menu_download_all">
        <source>menu_download_all</source>
        <translation>Download All Artwork and Lyrics</translation>
    </message>
    <message id="menu_amazon_search">
        <source>menu_amazon_search</source>
        <translation>Search Amazon…</translation>
    </message>
    <message id="online_downloading_file">
        <source>online_downloading_file</source>
        <translation>Downloading "%1"</translation>
    </message>
    <message id="net_error_canceled">
        <source>net_error_canceled</source>
        <translation>The request was cancelled.</translation>
    </message>
</context>
</TS>
