<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Renaming: token texts, the pattern panel, the rename sheet and its run. The message id is the key. -->
<context>
    <name>rename</name>
    <message id="token_Filename">
        <source>token_Filename</source>
        <translation>文件名</translation>
    </message>
    <message id="token_Title">
        <source>token_Title</source>
        <translation>标题</translation>
    </message>
    <message id="token_TrackNumber">
        <source>token_TrackNumber</source>
        <translation>音轨号</translation>
    </message>
    <message id="token_Artist">
        <source>token_Artist</source>
        <translation>艺术家</translation>
    </message>
    <message id="token_Album">
        <source>token_Album</source>
        <translation>专辑</translation>
    </message>
    <message id="token_AlbumArtist">
        <source>token_AlbumArtist</source>
        <translation>专辑艺术家</translation>
    </message>
    <message id="token_Year">
        <source>token_Year</source>
        <translation>年份</translation>
    </message>
    <message id="token_Genre">
        <source>token_Genre</source>
        <translation>流派</translation>
    </message>
    <message id="token_Publisher">
        <source>token_Publisher</source>
        <translation>发行商</translation>
    </message>
    <message id="token_Composer">
        <source>token_Composer</source>
        <translation>作曲</translation>
    </message>
    <message id="token_Copyright">
        <source>token_Copyright</source>
        <translation>版权</translation>
    </message>
    <message id="token_DateCreated">
        <source>token_DateCreated</source>
        <translation>创建日期</translation>
    </message>
    <message id="token_DateModified">
        <source>token_DateModified</source>
        <translation>修改日期</translation>
    </message>
    <message id="alert_rename_format_empty">
        <source>alert_rename_format_empty</source>
        <translation>命名格式不能为空，已恢复为文件名。</translation>
    </message>
    <message id="Authorize">
        <source>Authorize</source>
        <translation>授权</translation>
    </message>
    <message id="Renaming">
        <source>Renaming</source>
        <translation>正在重命名文件…</translation>
    </message>
    <message id="Renaming %@">
        <source>Renaming %@</source>
        <translation>正在重命名 %1</translation>
    </message>
    <message id="rename_window_title">
        <source>rename_window_title</source>
        <translation>重命名文件</translation>
    </message>
    <message id="rename_previous">
        <source>rename_previous</source>
        <translation>◀ 上一个</translation>
    </message>
    <message id="rename_previous_tip">
        <source>rename_previous_tip</source>
        <translation>显示资料库中的上一个文件 (Ctrl+Up)</translation>
    </message>
    <message id="rename_next">
        <source>rename_next</source>
        <translation>下一个 ▶</translation>
    </message>
    <message id="rename_next_tip">
        <source>rename_next_tip</source>
        <translation>显示资料库中的下一个文件 (Ctrl+Down)</translation>
    </message>
    <message id="rename_in_place">
        <source>rename_in_place</source>
        <translation>在原文件夹中重命名</translation>
    </message>
    <message id="rename_to_folder">
        <source>rename_to_folder</source>
        <translation>移动到：</translation>
    </message>
    <message id="rename_browse">
        <source>rename_browse</source>
        <translation>浏览…</translation>
    </message>
    <message id="rename_browse_title">
        <source>rename_browse_title</source>
        <translation>选择存放重命名文件的文件夹</translation>
    </message>
    <message id="rename_apply_all">
        <source>rename_apply_all</source>
        <translation>重命名资料库中显示的所有文件</translation>
    </message>
    <message id="rename_start">
        <source>rename_start</source>
        <translation>重命名</translation>
    </message>
    <message id="rename_pattern_label">
        <source>rename_pattern_label</source>
        <translation>命名格式：</translation>
    </message>
    <message id="rename_pattern_tip">
        <source>rename_pattern_tip</source>
        <translation>在标记之间输入文字；逗号或回车结束一段。退格键删除整个标记。</translation>
    </message>
    <message id="rename_palette_label">
        <source>rename_palette_label</source>
        <translation>标记：</translation>
    </message>
    <message id="rename_palette_tip">
        <source>rename_palette_tip</source>
        <translation>将标记拖入命名格式，或双击将其添加到光标处。</translation>
    </message>
    <message id="rename_preview_label">
        <source>rename_preview_label</source>
        <translation>新文件名：</translation>
    </message>
    <message id="rename_enable">
        <source>rename_enable</source>
        <translation>启用</translation>
    </message>
    <message id="rename_warning_empty">
        <source>rename_warning_empty</source>
        <translation>此命名格式不能为该文件生成名字：文件将保持不变。</translation>
    </message>
    <message id="rename_warning_unusable">
        <source>rename_warning_unusable</source>
        <translation>“.”和“..”不能作为文件名：文件将保持不变。</translation>
    </message>
    <message id="rename_warning_same">
        <source>rename_warning_same</source>
        <translation>文件名没有变化：将跳过该文件。</translation>
    </message>
    <message id="rename_warning_shortened">
        <source>rename_warning_shortened</source>
        <translation>文件名超过了文件夹允许的长度，已截短。</translation>
    </message>
</context>
</TS>
