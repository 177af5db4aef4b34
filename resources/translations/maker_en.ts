<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The maker's products window, the product table and the Help menu; the message id is the key. -->
<context>
    <name>maker</name>
    <message id="Thank you for downloading %@">
        <source>Thank you for downloading %@</source>
        <translation>Thank you for downloading %1</translation>
    </message>
    <message id="products_intro">
        <source>products_intro</source>
        <translation>Other apps by the makers of Velmora</translation>
    </message>
    <message id="products_slide_tip">
        <source>products_slide_tip</source>
        <translation>Click to open the product’s page</translation>
    </message>
    <message id="products_show_at_launch">
        <source>products_show_at_launch</source>
        <translation>Show at launch</translation>
    </message>
    <message id="products_view_site">
        <source>products_view_site</source>
        <translation>Visit Website</translation>
    </message>
    <message id="products_close">
        <source>products_close</source>
        <translation>Close</translation>
    </message>
    <message id="products_more_apps">
        <source>products_more_apps</source>
        <translation>More Apps</translation>
    </message>
    <message id="menu_help">
        <source>menu_help</source>
        <translation>&amp;Help</translation>
    </message>
    <message id="help_feedback">
        <source>help_feedback</source>
        <translation>Send Feedback…</translation>
    </message>
    <message id="help_website">
        <source>help_website</source>
        <translation>Visit the Website</translation>
    </message>
    <message id="help_rate">
        <source>help_rate</source>
        <translation>Rate Velmora…</translation>
    </message>
    <message id="help_more_products">
        <source>help_more_products</source>
        <translation>More Products…</translation>
    </message>
    <message id="help_recommended_apps">
        <source>help_recommended_apps</source>
        <translation>Recommended Apps…</translation>
    </message>
    <message id="apps_window_title">
        <source>apps_window_title</source>
        <translation>Recommended Apps</translation>
    </message>
    <message id="apps_col_product">
        <source>apps_col_product</source>
        <translation>Product</translation>
    </message>
    <message id="apps_col_version">
        <source>apps_col_version</source>
        <translation>Version</translation>
    </message>
    <message id="apps_close">
        <source>apps_close</source>
        <translation>Close</translation>
    </message>
    <message id="View in Appstore">
        <source>View in Appstore</source>
        <translation>View in Store</translation>
    </message>
    <message id="Loading...">
        <source>Loading...</source>
        <translation>Loading…</translation>
    </message>
    <message id="Failed to load products!">
        <source>Failed to load products!</source>
        <translation>The products could not be loaded.</translation>
    </message>
</context>
</TS>
