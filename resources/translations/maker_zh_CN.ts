<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The maker's products window, the product table and the Help menu; the message id is the key. -->
<context>
    <name>maker</name>
    <message id="Thank you for downloading %@">
        <source>Thank you for downloading %@</source>
        <translation>感谢您下载 %1</translation>
    </message>
    <message id="products_intro">
        <source>products_intro</source>
        <translation>Velmora 开发者的其他应用</translation>
    </message>
    <message id="products_slide_tip">
        <source>products_slide_tip</source>
        <translation>点击打开该产品的页面</translation>
    </message>
    <message id="products_show_at_launch">
        <source>products_show_at_launch</source>
        <translation>启动时显示</translation>
    </message>
    <message id="products_view_site">
        <source>products_view_site</source>
        <translation>访问网站</translation>
    </message>
    <message id="products_close">
        <source>products_close</source>
        <translation>关闭</translation>
    </message>
    <message id="products_more_apps">
        <source>products_more_apps</source>
        <translation>更多应用</translation>
    </message>
    <message id="menu_help">
        <source>menu_help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message id="help_feedback">
        <source>help_feedback</source>
        <translation>发送反馈…</translation>
    </message>
    <message id="help_website">
        <source>help_website</source>
        <translation>访问网站</translation>
    </message>
    <message id="help_rate">
        <source>help_rate</source>
        <translation>为 Velmora 评分…</translation>
    </message>
    <message id="help_more_products">
        <source>help_more_products</source>
        <translation>更多产品…</translation>
    </message>
    <message id="help_recommended_apps">
        <source>help_recommended_apps</source>
        <translation>推荐应用…</translation>
    </message>
    <message id="apps_window_title">
        <source>apps_window_title</source>
        <translation>推荐应用</translation>
    </message>
    <message id="apps_col_product">
        <source>apps_col_product</source>
        <translation>产品</translation>
    </message>
    <message id="apps_col_version">
        <source>apps_col_version</source>
        <translation>版本</translation>
    </message>
    <message id="apps_close">
        <source>apps_close</source>
        <translation>关闭</translation>
    </message>
    <message id="View in Appstore">
        <source>View in Appstore</source>
        <translation>在应用商店中查看</translation>
    </message>
    <message id="Loading...">
        <source>Loading...</source>
        <translation>正在加载…</translation>
    </message>
    <message id="Failed to load products!">
        <source>Failed to load products!</source>
        <translation>无法加载产品列表。</translation>
    </message>
</context>
</TS>
