<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The filename-to-tag window: tag menu, window, help text and pattern errors. The message id is the key that the code passes to L10n::text. -->
<context>
    <name>filenametotag</name>
    <message id="Title"><source>Title</source><translation>标题</translation></message>
    <message id="TrackNumber"><source>TrackNumber</source><translation>音轨号</translation></message>
    <message id="TotalTracks"><source>TotalTracks</source><translation>音轨总数</translation></message>
    <message id="Artist"><source>Artist</source><translation>艺术家</translation></message>
    <message id="Album"><source>Album</source><translation>专辑</translation></message>
    <message id="AlbumArtist"><source>AlbumArtist</source><translation>专辑艺术家</translation></message>
    <message id="Year"><source>Year</source><translation>年份</translation></message>
    <message id="Genre"><source>Genre</source><translation>流派</translation></message>
    <message id="Publisher"><source>Publisher</source><translation>发行商</translation></message>
    <message id="Composer"><source>Composer</source><translation>作曲</translation></message>
    <message id="Copyright"><source>Copyright</source><translation>版权</translation></message>
    <message id="DiscNumber"><source>DiscNumber</source><translation>碟片号</translation></message>
    <message id="TotalDiscs"><source>TotalDiscs</source><translation>碟片总数</translation></message>
    <message id="Grouping"><source>Grouping</source><translation>分组</translation></message>
    <message id="Comments"><source>Comments</source><translation>注释</translation></message>
    <message id="unkown"><source>unkown</source><translation>无（不设置标签）</translation></message>
    <message id="Convert part of filename to tags using regular expression, click &quot;Apply to all&quot; to apply batch operations"><source>Convert part of filename to tags using regular expression, click "Apply to all" to apply batch operations</source><translation>用正则表达式把文件名的一部分转换为标签：每条规则把表达式在文件名（不含扩展名）中的第一处匹配填入所选标签。点击“全部应用”对列表中的所有文件批量执行。</translation></message>
    <message id="fnt_window_title"><source>fnt_window_title</source><translation>文件名转标签</translation></message>
    <message id="fnt_file_name"><source>fnt_file_name</source><translation>文件名：</translation></message>
    <message id="fnt_col_expression"><source>fnt_col_expression</source><translation>正则表达式</translation></message>
    <message id="fnt_col_arrow"><source>fnt_col_arrow</source><translation>Aa</translation></message>
    <message id="fnt_col_arrow_tip"><source>fnt_col_arrow_tip</source><translation>忽略大小写匹配</translation></message>
    <message id="fnt_col_tag"><source>fnt_col_tag</source><translation>标签</translation></message>
    <message id="fnt_col_preview"><source>fnt_col_preview</source><translation>预览</translation></message>
    <message id="fnt_add_rule"><source>fnt_add_rule</source><translation>添加规则（Ctrl+N）</translation></message>
    <message id="fnt_delete_rule"><source>fnt_delete_rule</source><translation>删除所选规则（Delete）</translation></message>
    <message id="fnt_help"><source>fnt_help</source><translation>帮助（F1）</translation></message>
    <message id="fnt_close"><source>fnt_close</source><translation>关闭</translation></message>
    <message id="fnt_apply_all"><source>fnt_apply_all</source><translation>全部应用</translation></message>
    <message id="fnt_learn_more"><source>fnt_learn_more</source><translation>进一步了解正则表达式</translation></message>
    <message id="fnt_progress_tip"><source>fnt_progress_tip</source><translation>正在从文件名填写标签…</translation></message>
    <message id="fnt_progress_text"><source>fnt_progress_text</source><translation>%1 / %2 个文件</translation></message>
    <message id="fnt_err_at"><source>fnt_err_at</source><translation>%1（位于第 %2 个字符）。</translation></message>
    <message id="fnt_err_at_line"><source>fnt_err_at_line</source><translation>%1（第 %2 行，第 %3 个字符）。</translation></message>
    <message id="fnt_err_paren"><source>fnt_err_paren</source><translation>括号不配对</translation></message>
    <message id="fnt_err_syntax"><source>fnt_err_syntax</source><translation>此处的字符有特殊含义，不能单独使用</translation></message>
    <message id="fnt_err_escape"><source>fnt_err_escape</source><translation>无法识别的反斜杠转义</translation></message>
    <message id="fnt_err_property"><source>fnt_err_property</source><translation>无法识别的 Unicode 属性</translation></message>
    <message id="fnt_err_unsupported"><source>fnt_err_unsupported</source><translation>不支持此写法</translation></message>
    <message id="fnt_err_number"><source>fnt_err_number</source><translation>{} 中的数字太大</translation></message>
    <message id="fnt_err_interval"><source>fnt_err_interval</source><translation>{} 中的重复次数无效</translation></message>
    <message id="fnt_err_max_lt_min"><source>fnt_err_max_lt_min</source><translation>{min,max} 中最大值小于最小值</translation></message>
    <message id="fnt_err_backref"><source>fnt_err_backref</source><translation>反向引用指向不存在的分组</translation></message>
    <message id="fnt_err_flag"><source>fnt_err_flag</source><translation>无法识别的模式标志</translation></message>
    <message id="fnt_err_lookbehind"><source>fnt_err_lookbehind</source><translation>后行断言的长度必须有限</translation></message>
    <message id="fnt_err_bracket"><source>fnt_err_bracket</source><translation>[ 缺少配对的 ]</translation></message>
    <message id="fnt_err_range"><source>fnt_err_range</source><translation>[] 中的字符范围无效</translation></message>
    <message id="fnt_err_group_name"><source>fnt_err_group_name</source><translation>分组名称无效</translation></message>
    <message id="fnt_err_too_big"><source>fnt_err_too_big</source><translation>表达式太长</translation></message>
    <message id="fnt_fix_paren"><source>fnt_fix_paren</source><translation>每个 ( 都需要配对的 )。要匹配括号本身，请写 \( 或 \)。</translation></message>
    <message id="fnt_fix_escape"><source>fnt_fix_escape</source><translation>要匹配 . * + ? ( ) [ ] { } | ^ $ \ 本身，请在它前面加反斜杠。</translation></message>
    <message id="fnt_fix_backslash"><source>fnt_fix_backslash</source><translation>要匹配反斜杠本身，请写 \\。</translation></message>
    <message id="fnt_fix_interval"><source>fnt_fix_interval</source><translation>重复次数请写成 {n}、{n,} 或 {min,max}，例如 \d{2,4}。</translation></message>
    <message id="fnt_fix_lookbehind"><source>fnt_fix_lookbehind</source><translation>在 (?&lt;=…) 中请使用固定的重复次数，不要用 * 或 +。</translation></message>
    <message id="fnt_fix_bracket"><source>fnt_fix_bracket</source><translation>请用 ] 结束字符集，范围写作 a-z。要匹配 [ 本身，请写 \[。</translation></message>
</context>
</TS>
