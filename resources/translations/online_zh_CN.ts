<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Covers, lyrics, the lyric choice window and the batch download; the message id is the key. -->
<context>
    <name>online</name>
    <message id="DownloadingPrgTip">
        <source>DownloadingPrgTip</source>
        <translation>正在下载封面和歌词…</translation>
    </message>
    <message id="NetErrorTip">
        <source>NetErrorTip</source>
        <translation>无法连接歌词服务。下载到此停止，已找到的内容会保留。</translation>
    </message>
    <message id="FailedAlbumImg">
        <source>FailedAlbumImg</source>
        <translation>以下文件未找到封面：%1</translation>
    </message>
    <message id="FailedGetLRC">
        <source>FailedGetLRC</source>
        <translation>以下文件未找到歌词：%1</translation>
    </message>
    <message id="DownloadAllDone">
        <source>DownloadAllDone</source>
        <translation>封面和歌词下载完成。</translation>
    </message>
    <message id="LyricSelTip">
        <source>LyricSelTip</source>
        <translation>没有与“%1”（%2）完全相符的结果。请选择要下载的歌词：</translation>
    </message>
    <message id="lrcsel_window_title">
        <source>lrcsel_window_title</source>
        <translation>选择歌词</translation>
    </message>
    <message id="lrcsel_column_title">
        <source>lrcsel_column_title</source>
        <translation>标题</translation>
    </message>
    <message id="lrcsel_column_artist">
        <source>lrcsel_column_artist</source>
        <translation>艺术家</translation>
    </message>
    <message id="lrcsel_done">
        <source>lrcsel_done</source>
        <translation>完成</translation>
    </message>
    <message id="lrcsel_cancel">
        <source>lrcsel_cancel</source>
        <translation>取消</translation>
    </message>
    <message id="lyrics_align_left">
        <source>lyrics_align_left</source>
        <translation>左对齐</translation>
    </message>
    <message id="lyrics_align_center">
        <source>lyrics_align_center</source>
        <translation>居中</translation>
    </message>
    <message id="lyrics_align_right">
        <source>lyrics_align_right</source>
        <translation>右对齐</translation>
    </message>
    <message id="lyrics_search_on">
        <source>lyrics_search_on</source>
        <translation>搜索网站：</translation>
    </message>
    <message id="lyrics_search">
        <source>lyrics_search</source>
        <translation>搜索</translation>
    </message>
    <message id="lyrics_search_tip">
        <source>lyrics_search_tip</source>
        <translation>在网页浏览器中打开所选网站对这首歌的搜索</translation>
    </message>
    <message id="lyrics_placeholder">
        <source>lyrics_placeholder</source>
        <translation>没有歌词。可在此输入或粘贴，或使用“下载”。</translation>
    </message>
    <message id="online_covers_need_key">
        <source>online_covers_need_key</source>
        <translation>未查找封面：Last.fm 需要您的 API 密钥（请在“偏好设置”中填写，或设置 VELMORA_LASTFM_API_KEY），而 MusicBrainz 和 Cover Art Archive 服务已在设置中关闭。</translation>
    </message>
    <message id="online_musicbrainz_estimate">
        <source>online_musicbrainz_estimate</source>
        <translation>（至少还需 %1：MusicBrainz 每秒只接受一个请求）</translation>
    </message>
</context>
</TS>
