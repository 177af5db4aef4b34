<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The catalogue (Amazon) search sheet; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>amazon</name>
    <message id="amazon_window_title"><source>amazon_window_title</source><translation>Amazon Product Search</translation></message>
    <message id="amazon_label_title"><source>amazon_label_title</source><translation>Album:</translation></message>
    <message id="amazon_label_artist"><source>amazon_label_artist</source><translation>Artist:</translation></message>
    <message id="amazon_label_region"><source>amazon_label_region</source><translation>Region:</translation></message>
    <message id="amazon_search"><source>amazon_search</source><translation>Search</translation></message>
    <message id="amazon_apply"><source>amazon_apply</source><translation>Apply to File</translation></message>
    <message id="amazon_apply_tip"><source>amazon_apply_tip</source><translation>Write this product's cover and details into the file (saved with the next save)</translation></message>
    <message id="amazon_buy"><source>amazon_buy</source><translation>Product Page</translation></message>
    <message id="amazon_buy_tip"><source>amazon_buy_tip</source><translation>Open the product's page in your web browser</translation></message>
    <message id="amazon_previous"><source>amazon_previous</source><translation>Previous File</translation></message>
    <message id="amazon_previous_tip"><source>amazon_previous_tip</source><translation>Search for the previous file of the library (Ctrl+Page Up)</translation></message>
    <message id="amazon_next"><source>amazon_next</source><translation>Next File</translation></message>
    <message id="amazon_next_tip"><source>amazon_next_tip</source><translation>Search for the next file of the library (Ctrl+Page Down)</translation></message>
    <message id="amazon_done"><source>amazon_done</source><translation>Done</translation></message>
    <message id="amazon_col_title"><source>amazon_col_title</source><translation>Title</translation></message>
    <message id="amazon_col_artist"><source>amazon_col_artist</source><translation>Artist</translation></message>
    <message id="amazon_col_publisher"><source>amazon_col_publisher</source><translation>Publisher</translation></message>
    <message id="amazon_col_key"><source>amazon_col_key</source><translation>Key</translation></message>
    <message id="amazon_col_value"><source>amazon_col_value</source><translation>Value</translation></message>
    <message id="amazon_row_Artist"><source>amazon_row_Artist</source><translation>Artist</translation></message>
    <message id="amazon_row_Title"><source>amazon_row_Title</source><translation>Title</translation></message>
    <message id="amazon_row_Year"><source>amazon_row_Year</source><translation>Year</translation></message>
    <message id="amazon_row_Publisher"><source>amazon_row_Publisher</source><translation>Publisher</translation></message>
    <message id="amazon_row_TotalDiscsNumber"><source>amazon_row_TotalDiscsNumber</source><translation>Total Discs</translation></message>
    <message id="amazon_row_Copyright"><source>amazon_row_Copyright</source><translation>Copyright</translation></message>
    <message id="amazon_row_Grouping"><source>amazon_row_Grouping</source><translation>Grouping</translation></message>
    <message id="amazon_row_Comments"><source>amazon_row_Comments</source><translation>Comments</translation></message>
    <message id="amazon_region_us"><source>amazon_region_us</source><translation>United States</translation></message>
    <message id="amazon_region_ca"><source>amazon_region_ca</source><translation>Canada</translation></message>
    <message id="amazon_region_de"><source>amazon_region_de</source><translation>Germany</translation></message>
    <message id="amazon_region_cn"><source>amazon_region_cn</source><translation>China</translation></message>
    <message id="amazon_region_uk"><source>amazon_region_uk</source><translation>United Kingdom</translation></message>
    <message id="amazon_region_jp"><source>amazon_region_jp</source><translation>Japan</translation></message>
    <message id="amazon_region_fr"><source>amazon_region_fr</source><translation>France</translation></message>
    <message id="amazon_region_es"><source>amazon_region_es</source><translation>Spain</translation></message>
    <message id="amazon_region_it"><source>amazon_region_it</source><translation>Italy</translation></message>
    <message id="Alert!"><source>Alert!</source><translation>Alert!</translation></message>
    <message id="The Title and Artist must not be both empty!"><source>The Title and Artist must not be both empty!</source><translation>The Title and Artist must not be both empty!</translation></message>
    <message id='Searching "%@ %@" on %@ ...'><source>Searching "%@ %@" on %@ ...</source><translation>Searching "%1 %2" on %3 ...</translation></message>
    <message id="Found %ld results"><source>Found %ld results</source><translation>Found %1 results</translation></message>
    <message id=", you can change the search condition  or the region and try again!"><source>, you can change the search condition  or the region and try again!</source><translation>, you can change the search condition  or the region and try again!</translation></message>
    <message id="Search Failed : %@"><source>Search Failed : %@</source><translation>Search Failed : %1</translation></message>
    <message id="amazon_no_credentials"><source>amazon_no_credentials</source><translation>Nothing was sent: set your Amazon access key ID, secret key and associate tag in Preferences &gt; Services.</translation></message>
    <message id="amazon_region_off"><source>amazon_region_off</source><translation>No request was sent: no address is set for the %1 catalogue in Preferences &gt; Services.</translation></message>
    <message id="amazon_waiting_cover"><source>amazon_waiting_cover</source><translation>Waiting for the cover of “%1” …</translation></message>
    <message id="amazon_applied"><source>amazon_applied</source><translation>Applied “%1” to %2.</translation></message>
    <message id="amazon_applied_no_cover"><source>amazon_applied_no_cover</source><translation>Applied “%1” to %2 without the cover: %3</translation></message>
    <message id="amazon_cover_none"><source>amazon_cover_none</source><translation>the product has no cover to add.</translation></message>
    <message id="amazon_cover_timeout"><source>amazon_cover_timeout</source><translation>the cover did not arrive in time.</translation></message>
    <message id="amazon_cover_left"><source>amazon_cover_left</source><translation>another result was chosen before the cover arrived.</translation></message>
    <message id="amazon_bad_page"><source>amazon_bad_page</source><translation>The product has no web page address that can be opened.</translation></message>
</context>
</TS>
