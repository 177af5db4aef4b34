<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- One context per subsystem; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>platform</name>
    <message id="OK">
        <source>OK</source>
        <translation>好</translation>
    </message>
</context>
<context>
    <name>support</name>
</context>
<context>
    <name>library</name>
    <message id="ScanningPrgText">
        <source>ScanningPrgText</source>
        <translation>正在扫描文件夹…</translation>
    </message>
    <message id="preview_mono">
        <source>preview_mono</source>
        <translation>单声道</translation>
    </message>
    <message id="preview_stereo">
        <source>preview_stereo</source>
        <translation>立体声</translation>
    </message>
    <message id="preview_channels">
        <source>preview_channels</source>
        <translation>%1 声道</translation>
    </message>
    <message id="search_filename">
        <source>search_filename</source>
        <translation>文件名</translation>
    </message>
    <message id="search_title">
        <source>search_title</source>
        <translation>标题</translation>
    </message>
    <message id="search_artist">
        <source>search_artist</source>
        <translation>艺术家</translation>
    </message>
    <message id="search_album">
        <source>search_album</source>
        <translation>专辑</translation>
    </message>
    <message id="search_albumArtist">
        <source>search_albumArtist</source>
        <translation>专辑艺术家</translation>
    </message>
    <message id="search_composer">
        <source>search_composer</source>
        <translation>作曲</translation>
    </message>
    <message id="search_genre">
        <source>search_genre</source>
        <translation>流派</translation>
    </message>
    <message id="search_year">
        <source>search_year</source>
        <translation>年份</translation>
    </message>
    <message id="search_category_tip">
        <source>search_category_tip</source>
        <translation>选择要搜索的字段</translation>
    </message>
    <message id="sort_filename">
        <source>sort_filename</source>
        <translation>文件名</translation>
    </message>
    <message id="sort_title">
        <source>sort_title</source>
        <translation>标题</translation>
    </message>
    <message id="sort_album">
        <source>sort_album</source>
        <translation>专辑</translation>
    </message>
    <message id="sort_artist">
        <source>sort_artist</source>
        <translation>艺术家</translation>
    </message>
    <message id="sort_albumartist">
        <source>sort_albumartist</source>
        <translation>专辑艺术家</translation>
    </message>
    <message id="sort_genre">
        <source>sort_genre</source>
        <translation>流派</translation>
    </message>
    <message id="sort_composer">
        <source>sort_composer</source>
        <translation>作曲</translation>
    </message>
    <message id="sort_publisher">
        <source>sort_publisher</source>
        <translation>发行商</translation>
    </message>
    <message id="sort_year">
        <source>sort_year</source>
        <translation>年份</translation>
    </message>
    <message id="sort_asend">
        <source>sort_asend</source>
        <translation>升序</translation>
    </message>
    <message id="sort_desend">
        <source>sort_desend</source>
        <translation>降序</translation>
    </message>
    <message id="preview_title">
        <source>preview_title</source>
        <translation>预览</translation>
    </message>
    <message id="preview_artist">
        <source>preview_artist</source>
        <translation>艺术家：</translation>
    </message>
    <message id="preview_album">
        <source>preview_album</source>
        <translation>专辑：</translation>
    </message>
    <message id="preview_duration">
        <source>preview_duration</source>
        <translation>时长：</translation>
    </message>
    <message id="preview_properties">
        <source>preview_properties</source>
        <translation>音频：</translation>
    </message>
    <message id="preview_no_cover">
        <source>preview_no_cover</source>
        <translation>无封面</translation>
    </message>
    <message id="preview_play">
        <source>preview_play</source>
        <translation>播放</translation>
    </message>
    <message id="preview_stop">
        <source>preview_stop</source>
        <translation>停止</translation>
    </message>
    <message id="library_drag_tip">
        <source>library_drag_tip</source>
        <translation>将音频文件或文件夹拖放到这里</translation>
    </message>
    <message id="ImportingPrgTip">
        <source>ImportingPrgTip</source>
        <translation>正在导入文件…</translation>
    </message>
    <message id="loading_cancel">
        <source>loading_cancel</source>
        <translation>取消</translation>
    </message>
    <message id="lib_col_number">
        <source>lib_col_number</source>
        <translation>#</translation>
    </message>
    <message id="lib_col_status">
        <source>lib_col_status</source>
        <translation>状态</translation>
    </message>
    <message id="lib_col_title">
        <source>lib_col_title</source>
        <translation>文件名</translation>
    </message>
    <message id="lib_col_artist">
        <source>lib_col_artist</source>
        <translation>艺术家</translation>
    </message>
    <message id="lib_sort_tip">
        <source>lib_sort_tip</source>
        <translation>排序资料库</translation>
    </message>
    <message id="import_panel_title">
        <source>import_panel_title</source>
        <translation>导入音频文件</translation>
    </message>
    <message id="segment_import">
        <source>segment_import</source>
        <translation>导入文件或文件夹</translation>
    </message>
    <message id="segment_remove">
        <source>segment_remove</source>
        <translation>从列表中移除所选文件</translation>
    </message>
    <message id="segment_clear">
        <source>segment_clear</source>
        <translation>清空列表</translation>
    </message>
    <message id="segment_reveal">
        <source>segment_reveal</source>
        <translation>在文件管理器中显示</translation>
    </message>
    <message id="segment_preview">
        <source>segment_preview</source>
        <translation>预览</translation>
    </message>
    <message id="segment_info">
        <source>segment_info</source>
        <translation>文件信息</translation>
    </message>
    <message id="segment_movedown">
        <source>segment_movedown</source>
        <translation>将所选文件下移</translation>
    </message>
</context>
<context>
    <name>editing</name>
    <message id="IncreaseTrackNum"><source>IncreaseTrackNum</source><translation>自动编号</translation></message>
    <message id="Apply to all"><source>Apply to all</source><translation>应用到全部</translation></message>
    <message id="Apply current Title to all files in library"><source>Apply current Title to all files in library</source><translation>将当前标题应用到资料库中的所有文件</translation></message>
    <message id="Use file name for all Titles"><source>Use file name for all Titles</source><translation>所有标题使用文件名</translation></message>
    <message id="Use file name for all Titles in library"><source>Use file name for all Titles in library</source><translation>资料库中的每个文件都以自己的文件名作为标题</translation></message>
    <message id="edit_apply_all_tip"><source>edit_apply_all_tip</source><translation>全部保存时将此值应用到资料库中的所有文件</translation></message>
    <message id="edit_apply_total_tip"><source>edit_apply_total_tip</source><translation>全部保存时将此音轨总数应用到资料库中的所有文件</translation></message>
    <message id="edit_apply_disc_tip"><source>edit_apply_disc_tip</source><translation>全部保存时将此碟片编号和总数应用到资料库中的所有文件</translation></message>
    <message id="edit_use_filename"><source>edit_use_filename</source><translation>使用文件名作为标题</translation></message>
    <message id="edit_track_total_tip"><source>edit_track_total_tip</source><translation>音轨总数</translation></message>
    <message id="edit_disc_total_tip"><source>edit_disc_total_tip</source><translation>碟片总数</translation></message>
    <message id="edit_title"><source>edit_title</source><translation>标题：</translation></message>
    <message id="edit_artist"><source>edit_artist</source><translation>艺术家：</translation></message>
    <message id="edit_album"><source>edit_album</source><translation>专辑：</translation></message>
    <message id="edit_album_artist"><source>edit_album_artist</source><translation>专辑艺术家：</translation></message>
    <message id="edit_composer"><source>edit_composer</source><translation>作曲：</translation></message>
    <message id="edit_genre"><source>edit_genre</source><translation>流派：</translation></message>
    <message id="edit_year"><source>edit_year</source><translation>年份：</translation></message>
    <message id="edit_track"><source>edit_track</source><translation>音轨：</translation></message>
    <message id="edit_disc"><source>edit_disc</source><translation>碟片：</translation></message>
    <message id="edit_grouping"><source>edit_grouping</source><translation>分组：</translation></message>
    <message id="edit_publisher"><source>edit_publisher</source><translation>发行商：</translation></message>
    <message id="edit_copyright"><source>edit_copyright</source><translation>版权：</translation></message>
    <message id="edit_comment"><source>edit_comment</source><translation>备注：</translation></message>
    <message id="sum_mono"><source>sum_mono</source><translation>单声道</translation></message>
    <message id="sum_stereo"><source>sum_stereo</source><translation>立体声</translation></message>
    <message id="sum_window_title"><source>sum_window_title</source><translation>文件信息</translation></message>
    <message id="sum_tag_version"><source>sum_tag_version</source><translation>标签版本：</translation></message>
    <message id="sum_kind"><source>sum_kind</source><translation>类型：</translation></message>
    <message id="sum_size"><source>sum_size</source><translation>大小：</translation></message>
    <message id="sum_channels"><source>sum_channels</source><translation>声道：</translation></message>
    <message id="sum_bitrate"><source>sum_bitrate</source><translation>比特率：</translation></message>
    <message id="sum_samplerate"><source>sum_samplerate</source><translation>采样率：</translation></message>
    <message id="sum_created"><source>sum_created</source><translation>创建时间：</translation></message>
    <message id="sum_modified"><source>sum_modified</source><translation>修改时间：</translation></message>
    <message id="sum_path"><source>sum_path</source><translation>位置：</translation></message>
    <message id="sum_reveal"><source>sum_reveal</source><translation>在文件管理器中显示</translation></message>
    <message id="enc_button_tip"><source>enc_button_tip</source><translation>读取旧标签时使用的文字编码</translation></message>
</context>
<context>
    <name>save</name>
    <message id="SaveSheetInPlace">
        <source>SaveSheetInPlace</source>
        <translation>保存到原文件</translation>
    </message>
    <message id="SaveSheetToFolder">
        <source>SaveSheetToFolder</source>
        <translation>将副本保存到此文件夹：</translation>
    </message>
    <message id="SaveSheetBrowse">
        <source>SaveSheetBrowse</source>
        <translation>浏览…</translation>
    </message>
    <message id="SaveSheetClearLibrary">
        <source>SaveSheetClearLibrary</source>
        <translation>保存后清空资料库</translation>
    </message>
    <message id="SaveSheetCancel">
        <source>SaveSheetCancel</source>
        <translation>取消</translation>
    </message>
    <message id="SaveSheetSave">
        <source>SaveSheetSave</source>
        <translation>保存</translation>
    </message>
    <message id="SavingPrgTip">
        <source>SavingPrgTip</source>
        <translation>正在保存文件…</translation>
    </message>
    <message id="NotWritablePath">
        <source>NotWritablePath</source>
        <translation>输出文件夹不存在或不可写入。</translation>
    </message>
    <message id="SingleReplaceTip">
        <source>SingleReplaceTip</source>
        <translation>输出文件夹中已存在“%1”。要替换它吗？</translation>
    </message>
    <message id="GeneralReplaceTip">
        <source>GeneralReplaceTip</source>
        <translation>替换会用此文件及其新标签覆盖输出文件夹中的文件。</translation>
    </message>
    <message id="Replace">
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message id="Stop">
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message id="Keep Both Files">
        <source>Keep Both Files</source>
        <translation>保留两个文件</translation>
    </message>
    <message id="Apply all">
        <source>Apply all</source>
        <translation>全部应用</translation>
    </message>
    <message id="FileSaveDone">
        <source>FileSaveDone</source>
        <translation>已保存 %1 个文件。</translation>
    </message>
    <message id="SingleFileSaved">
        <source>SingleFileSaved</source>
        <translation>“%1”已保存。</translation>
    </message>
    <message id="UserCanceledTip">
        <source>UserCanceledTip</source>
        <translation>&#10;由于您停止了保存，%1 个文件未保存。</translation>
    </message>
    <message id="FailedFilesTip">
        <source>FailedFilesTip</source>
        <translation>&#10;%1 个文件无法写入，包括：&#10;</translation>
    </message>
</context>
<context>
    <name>app</name>
    <message id="Warning"><source>Warning</source><translation>警告</translation></message>
    <message id="Exit Confirm Tip"><source>Exit Confirm Tip</source><translation>部分文件有未保存的修改。现在退出，这些修改将会丢失。</translation></message>
    <message id="Exit"><source>Exit</source><translation>退出</translation></message>
    <message id="Cancel"><source>Cancel</source><translation>取消</translation></message>
    <message id="Warning!"><source>Warning!</source><translation>警告！</translation></message>
    <message id="The library is filtered with keyword"><source>The library is filtered with keyword</source><translation>资料库正按搜索关键字筛选。只保存显示的文件，还是保存整个资料库？</translation></message>
    <message id="Save Filtered Library"><source>Save Filtered Library</source><translation>保存筛选结果</translation></message>
    <message id="Save Whole Library"><source>Save Whole Library</source><translation>保存整个资料库</translation></message>
    <message id="Warnning!"><source>Warnning!</source><translation>警告！</translation></message>
    <message id="RestoreAllTip"><source>RestoreAllTip</source><translation>列表中文件的所有未保存修改都将被放弃，并从磁盘重新读取标签。</translation></message>
    <message id="Confirm"><source>Confirm</source><translation>确定</translation></message>
    <message id="Do you want to save changes before rename? if not, the changes will be discarded after rename operation!"><source>Do you want to save changes before rename? if not, the changes will be discarded after rename operation!</source><translation>重命名之前要保存修改吗？如果不保存，重命名后这些修改将被放弃。</translation></message>
    <message id="Save Changes"><source>Save Changes</source><translation>保存修改</translation></message>
    <message id="Discard"><source>Discard</source><translation>放弃</translation></message>
    <message id="StatusBarInfo"><source>StatusBarInfo</source><translation>%1 个文件，总时长 %2</translation></message>
    <message id="Download"><source>Download</source><translation>下载</translation></message>
    <message id="Download artwork and lyric for selected file,artist and album required"><source>Download artwork and lyric for selected file,artist and album required</source><translation>为所选文件下载封面和歌词（需要艺术家和专辑）</translation></message>
    <message id="Download All"><source>Download All</source><translation>全部下载</translation></message>
    <message id="Download artworks and lyrics of all files from internet"><source>Download artworks and lyrics of all files from internet</source><translation>从互联网为所有文件下载封面和歌词</translation></message>
    <message id="Preferences"><source>Preferences</source><translation>偏好设置</translation></message>
    <message id="Preferences..."><source>Preferences...</source><translation>偏好设置…</translation></message>
    <message id="Save All"><source>Save All</source><translation>全部保存</translation></message>
    <message id="Restore All"><source>Restore All</source><translation>全部还原</translation></message>
    <message id="Amazon"><source>Amazon</source><translation>Amazon</translation></message>
    <message id="Filename To Tag"><source>Filename To Tag</source><translation>文件名转标签</translation></message>
    <message id="Rename"><source>Rename</source><translation>重命名</translation></message>
    <message id="Toolbar"><source>Toolbar</source><translation>工具栏</translation></message>
    <message id="menu_file"><source>menu_file</source><translation>文件(&amp;F)</translation></message>
    <message id="menu_edit"><source>menu_edit</source><translation>编辑(&amp;E)</translation></message>
    <message id="menu_go"><source>menu_go</source><translation>前往(&amp;G)</translation></message>
    <message id="menu_tools"><source>menu_tools</source><translation>工具(&amp;T)</translation></message>
    <message id="Open..."><source>Open...</source><translation>打开…</translation></message>
    <message id="Save"><source>Save</source><translation>保存</translation></message>
    <message id="Restore"><source>Restore</source><translation>还原</translation></message>
    <message id="Clear Library"><source>Clear Library</source><translation>清空资料库</translation></message>
    <message id="Quit"><source>Quit</source><translation>退出</translation></message>
    <message id="Previous File"><source>Previous File</source><translation>上一个文件</translation></message>
    <message id="Next File"><source>Next File</source><translation>下一个文件</translation></message>
    <message id="Previous Tab"><source>Previous Tab</source><translation>上一个标签页</translation></message>
    <message id="Next Tab"><source>Next Tab</source><translation>下一个标签页</translation></message>
    <message id="File Info"><source>File Info</source><translation>文件信息</translation></message>
    <message id="tab_tags"><source>tab_tags</source><translation>标签</translation></message>
    <message id="tab_lyrics"><source>tab_lyrics</source><translation>歌词</translation></message>
    <message id="app_description"><source>app_description</source><translation>Velmora 用于编辑 MP3、FLAC、M4A、APE 和 OGG 文件的标签。</translation></message>
    <message id="app_files_argument"><source>app_files_argument</source><translation>要加入资料库的音频文件或文件夹。</translation></message>
</context>
<context>
    <name>prefs</name>
    <message id="Trusted Paths">
        <source>Trusted Paths</source>
        <translation>受信任的文件夹</translation>
    </message>
</context>
</TS>
