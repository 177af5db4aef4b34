<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- Network, keychain and image-loading texts of the platform layer; the message id is the key. -->
<context>
    <name>platformnet</name>
    <message id="net_error_timeout">
        <source>net_error_timeout</source>
        <translation>服务器在 %1 秒内没有传来任何数据。</translation>
    </message>
    <message id="net_error_deadline">
        <source>net_error_deadline</source>
        <translation>请求用时超过了 %1 秒。</translation>
    </message>
    <message id="net_error_too_large">
        <source>net_error_too_large</source>
        <translation>服务器的回复大于 %1 MB。</translation>
    </message>
    <message id="net_error_refused_scheme">
        <source>net_error_refused_scheme</source>
        <translation>只加载 http 和 https 地址（不加载 %1）。</translation>
    </message>
    <message id="net_error_http_status">
        <source>net_error_http_status</source>
        <translation>服务器返回了 %1 %2。</translation>
    </message>
    <message id="net_error_redirects">
        <source>net_error_redirects</source>
        <translation>重定向次数过多（超过 %1 次）。</translation>
    </message>
    <message id="keychain_unavailable">
        <source>keychain_unavailable</source>
        <translation>没有正在运行的钥匙串服务（Secret Service 或 KWallet），因此无法在此保存密钥。Velmora 将改用环境变量（VELMORA_LASTFM_API_KEY、VELMORA_CATALOGUE_ACCESS_KEY_ID、VELMORA_CATALOGUE_SECRET_KEY、VELMORA_CATALOGUE_ASSOCIATE_TAG）。</translation>
    </message>
    <message id="keychain_write_failed">
        <source>keychain_write_failed</source>
        <translation>钥匙串未能保存密钥：%1</translation>
    </message>
    <message id="image_error_not_image">
        <source>image_error_not_image</source>
        <translation>这些数据不是可以读取的图像。</translation>
    </message>
    <message id="image_error_too_big">
        <source>image_error_too_big</source>
        <translation>图像太大，无法打开（%1 × %2 像素）。</translation>
    </message>
</context>
</TS>
