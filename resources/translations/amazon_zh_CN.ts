<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The catalogue (Amazon) search sheet; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>amazon</name>
    <message id="amazon_window_title"><source>amazon_window_title</source><translation>亚马逊商品搜索</translation></message>
    <message id="amazon_label_title"><source>amazon_label_title</source><translation>专辑：</translation></message>
    <message id="amazon_label_artist"><source>amazon_label_artist</source><translation>艺术家：</translation></message>
    <message id="amazon_label_region"><source>amazon_label_region</source><translation>地区：</translation></message>
    <message id="amazon_search"><source>amazon_search</source><translation>搜索</translation></message>
    <message id="amazon_apply"><source>amazon_apply</source><translation>应用到文件</translation></message>
    <message id="amazon_apply_tip"><source>amazon_apply_tip</source><translation>将此商品的封面和信息写入文件（下次保存时写入磁盘）</translation></message>
    <message id="amazon_buy"><source>amazon_buy</source><translation>商品页面</translation></message>
    <message id="amazon_buy_tip"><source>amazon_buy_tip</source><translation>在网页浏览器中打开商品页面</translation></message>
    <message id="amazon_previous"><source>amazon_previous</source><translation>上一个文件</translation></message>
    <message id="amazon_previous_tip"><source>amazon_previous_tip</source><translation>搜索媒体库中的上一个文件（Ctrl+Page Up）</translation></message>
    <message id="amazon_next"><source>amazon_next</source><translation>下一个文件</translation></message>
    <message id="amazon_next_tip"><source>amazon_next_tip</source><translation>搜索媒体库中的下一个文件（Ctrl+Page Down）</translation></message>
    <message id="amazon_done"><source>amazon_done</source><translation>完成</translation></message>
    <message id="amazon_col_title"><source>amazon_col_title</source><translation>标题</translation></message>
    <message id="amazon_col_artist"><source>amazon_col_artist</source><translation>艺术家</translation></message>
    <message id="amazon_col_publisher"><source>amazon_col_publisher</source><translation>发行商</translation></message>
    <message id="amazon_col_key"><source>amazon_col_key</source><translation>项目</translation></message>
    <message id="amazon_col_value"><source>amazon_col_value</source><translation>值</translation></message>
    <message id="amazon_row_Artist"><source>amazon_row_Artist</source><translation>艺术家</translation></message>
    <message id="amazon_row_Title"><source>amazon_row_Title</source><translation>标题</translation></message>
    <message id="amazon_row_Year"><source>amazon_row_Year</source><translation>年份</translation></message>
    <message id="amazon_row_Publisher"><source>amazon_row_Publisher</source><translation>发行商</translation></message>
    <message id="amazon_row_TotalDiscsNumber"><source>amazon_row_TotalDiscsNumber</source><translation>碟片总数</translation></message>
    <message id="amazon_row_Copyright"><source>amazon_row_Copyright</source><translation>版权</translation></message>
    <message id="amazon_row_Grouping"><source>amazon_row_Grouping</source><translation>分组</translation></message>
    <message id="amazon_row_Comments"><source>amazon_row_Comments</source><translation>备注</translation></message>
    <message id="amazon_region_us"><source>amazon_region_us</source><translation>美国</translation></message>
    <message id="amazon_region_ca"><source>amazon_region_ca</source><translation>加拿大</translation></message>
    <message id="amazon_region_de"><source>amazon_region_de</source><translation>德国</translation></message>
    <message id="amazon_region_cn"><source>amazon_region_cn</source><translation>中国</translation></message>
    <message id="amazon_region_uk"><source>amazon_region_uk</source><translation>英国</translation></message>
    <message id="amazon_region_jp"><source>amazon_region_jp</source><translation>日本</translation></message>
    <message id="amazon_region_fr"><source>amazon_region_fr</source><translation>法国</translation></message>
    <message id="amazon_region_es"><source>amazon_region_es</source><translation>西班牙</translation></message>
    <message id="amazon_region_it"><source>amazon_region_it</source><translation>意大利</translation></message>
    <message id="Alert!"><source>Alert!</source><translation>提示！</translation></message>
    <message id="The Title and Artist must not be both empty!"><source>The Title and Artist must not be both empty!</source><translation>标题和艺术家不能都为空！</translation></message>
    <message id='Searching "%@ %@" on %@ ...'><source>Searching "%@ %@" on %@ ...</source><translation>正在 %3 上搜索“%1 %2”…</translation></message>
    <message id="Found %ld results"><source>Found %ld results</source><translation>找到 %1 个结果</translation></message>
    <message id=", you can change the search condition  or the region and try again!"><source>, you can change the search condition  or the region and try again!</source><translation>，可以更改搜索条件或地区后重试！</translation></message>
    <message id="Search Failed : %@"><source>Search Failed : %@</source><translation>搜索失败：%1</translation></message>
    <message id="amazon_no_credentials"><source>amazon_no_credentials</source><translation>未发送请求：请在“偏好设置 &gt; 服务”中设置 Amazon 访问密钥 ID、私有密钥和关联标签。</translation></message>
    <message id="amazon_region_off"><source>amazon_region_off</source><translation>未发送请求：“偏好设置 &gt; 服务”中没有设置%1商品目录的地址。</translation></message>
    <message id="amazon_waiting_cover"><source>amazon_waiting_cover</source><translation>正在等待“%1”的封面…</translation></message>
    <message id="amazon_applied"><source>amazon_applied</source><translation>已将“%1”应用到 %2。</translation></message>
    <message id="amazon_applied_no_cover"><source>amazon_applied_no_cover</source><translation>已将“%1”应用到 %2，未包含封面：%3</translation></message>
    <message id="amazon_cover_none"><source>amazon_cover_none</source><translation>该商品没有可添加的封面。</translation></message>
    <message id="amazon_cover_timeout"><source>amazon_cover_timeout</source><translation>封面未能及时下载。</translation></message>
    <message id="amazon_cover_left"><source>amazon_cover_left</source><translation>封面下载完成前已选择了其他结果。</translation></message>
    <message id="amazon_bad_page"><source>amazon_bad_page</source><translation>该商品没有可以打开的网页地址。</translation></message>
</context>
</TS>
