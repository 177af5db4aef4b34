<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- Network, keychain and image-loading texts of the platform layer; the message id is the key. -->
<context>
    <name>platformnet</name>
    <message id="net_error_timeout">
        <source>net_error_timeout</source>
        <translation>No data came from the server for %1 s.</translation>
    </message>
    <message id="net_error_deadline">
        <source>net_error_deadline</source>
        <translation>The request took longer than %1 s.</translation>
    </message>
    <message id="net_error_too_large">
        <source>net_error_too_large</source>
        <translation>The reply is larger than %1 MB.</translation>
    </message>
    <message id="net_error_refused_scheme">
        <source>net_error_refused_scheme</source>
        <translation>Only http and https addresses are loaded (not %1).</translation>
    </message>
    <message id="net_error_http_status">
        <source>net_error_http_status</source>
        <translation>The server answered %1 %2.</translation>
    </message>
    <message id="net_error_redirects">
        <source>net_error_redirects</source>
        <translation>Too many redirects (more than %1).</translation>
    </message>
    <message id="keychain_unavailable">
        <source>keychain_unavailable</source>
        <translation>No keychain service is running (Secret Service or KWallet), so keys cannot be stored here. Velmora uses the environment variables instead (VELMORA_LASTFM_API_KEY, VELMORA_CATALOGUE_ACCESS_KEY_ID, VELMORA_CATALOGUE_SECRET_KEY, VELMORA_CATALOGUE_ASSOCIATE_TAG).</translation>
    </message>
    <message id="keychain_write_failed">
        <source>keychain_write_failed</source>
        <translation>The keychain did not store the key: %1</translation>
    </message>
    <message id="image_error_not_image">
        <source>image_error_not_image</source>
        <translation>The data is not an image that can be read.</translation>
    </message>
    <message id="image_error_too_big">
        <source>image_error_too_big</source>
        <translation>The image is too big to open (%1 × %2 pixels).</translation>
    </message>
</context>
</TS>
