<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- The preferences window and its panes; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>prefs</name>
    <message id="MP3 Tags"><source>MP3 Tags</source><translation>MP3 Tags</translation></message>
    <message id="prefs_services"><source>prefs_services</source><translation>Services</translation></message>
    <message id="prefs_lyrics_box"><source>prefs_lyrics_box</source><translation>Lyrics</translation></message>
    <message id="prefs_trim_lrc"><source>prefs_trim_lrc</source><translation>Remove time tags and other bracketed tags from downloaded lyrics</translation></message>
    <message id="prefs_trim_lrc_tip"><source>prefs_trim_lrc_tip</source><translation>Every [ … ] tag goes; the lines of the lyric stay.</translation></message>
    <message id="prefs_server_label"><source>prefs_server_label</source><translation>Look up lyrics at:</translation></message>
    <message id="prefs_server_qianqian"><source>prefs_server_qianqian</source><translation>QianQian</translation></message>
    <message id="prefs_server_baidu"><source>prefs_server_baidu</source><translation>Baidu</translation></message>
    <message id="prefs_server_lrclib"><source>prefs_server_lrclib</source><translation>LRCLIB</translation></message>
    <message id="prefs_server_none"><source>prefs_server_none</source><translation>Nowhere (no lyrics are downloaded)</translation></message>
    <message id="prefs_poptip_label"><source>prefs_poptip_label</source><translation>When no QianQian result matches exactly:</translation></message>
    <message id="prefs_poptip_ask"><source>prefs_poptip_ask</source><translation>Ask me which one to take</translation></message>
    <message id="prefs_poptip_first"><source>prefs_poptip_first</source><translation>Take the first result</translation></message>
    <message id="prefs_poptip_skip"><source>prefs_poptip_skip</source><translation>Take none</translation></message>
    <message id="prefs_artwork_box"><source>prefs_artwork_box</source><translation>Artwork</translation></message>
    <message id="prefs_artwork_label"><source>prefs_artwork_label</source><translation>Put a downloaded cover:</translation></message>
    <message id="prefs_artwork_replace"><source>prefs_artwork_replace</source><translation>In place of the file's images</translation></message>
    <message id="prefs_artwork_first"><source>prefs_artwork_first</source><translation>Before the file's images</translation></message>
    <message id="prefs_artwork_last"><source>prefs_artwork_last</source><translation>After the file's images</translation></message>
    <message id="prefs_mp3_box"><source>prefs_mp3_box</source><translation>When saving an MP3 file</translation></message>
    <message id="prefs_strip_ape"><source>prefs_strip_ape</source><translation>Remove its APE tag</translation></message>
    <message id="prefs_strip_id3v1"><source>prefs_strip_id3v1</source><translation>Remove its ID3v1 tag</translation></message>
    <message id="prefs_mp3_note"><source>prefs_mp3_note</source><translation>Velmora writes the tags of an MP3 file as ID3v2. An APE or ID3v1 tag that you keep is updated as far as it can hold the text: ID3v1 holds 30 characters per field and no pictures.</translation></message>
    <message id="prefs_trusted_info"><source>prefs_trusted_info</source><translation>Folders Velmora has been given to work in. Every folder you open files from is added on its own; a folder you remove here is forgotten when you leave this pane or close the window.</translation></message>
    <message id="prefs_trusted_column"><source>prefs_trusted_column</source><translation>Folder</translation></message>
    <message id="prefs_trusted_add"><source>prefs_trusted_add</source><translation>Add…</translation></message>
    <message id="prefs_trusted_add_tip"><source>prefs_trusted_add_tip</source><translation>Choose folders to add (several at once)</translation></message>
    <message id="prefs_trusted_remove"><source>prefs_trusted_remove</source><translation>Remove</translation></message>
    <message id="prefs_trusted_remove_tip"><source>prefs_trusted_remove_tip</source><translation>Remove the selected folders (Delete)</translation></message>
    <message id="prefs_trusted_add_title"><source>prefs_trusted_add_title</source><translation>Add Trusted Folders</translation></message>
    <message id="prefs_trusted_add_prompt"><source>prefs_trusted_add_prompt</source><translation>Add</translation></message>
    <message id="prefs_tab_addresses"><source>prefs_tab_addresses</source><translation>Addresses</translation></message>
    <message id="prefs_tab_keys"><source>prefs_tab_keys</source><translation>Keys</translation></message>
    <message id="prefs_tab_pauses"><source>prefs_tab_pauses</source><translation>Pauses</translation></message>
    <message id="prefs_hosts_note"><source>prefs_hosts_note</source><translation>The web address of each service Velmora talks to. An empty address switches that service off: nothing is sent to it.</translation></message>
    <message id="prefs_host_off"><source>prefs_host_off</source><translation>Off (nothing is sent)</translation></message>
    <message id="prefs_host_default"><source>prefs_host_default</source><translation>Built-in: %1</translation></message>
    <message id="prefs_host_no_default"><source>prefs_host_no_default</source><translation>No built-in address</translation></message>
    <message id="prefs_host_reset"><source>prefs_host_reset</source><translation>Default</translation></message>
    <message id="prefs_host_invalid"><source>prefs_host_invalid</source><translation>Not an http or https address with a host name: this service stays off.</translation></message>
    <message id="service_LastfmHost"><source>service_LastfmHost</source><translation>Last.fm (covers):</translation></message>
    <message id="service_QianQianHost"><source>service_QianQianHost</source><translation>QianQian (lyrics):</translation></message>
    <message id="service_BaiduHost"><source>service_BaiduHost</source><translation>Baidu (lyrics):</translation></message>
    <message id="service_MusicBrainzHost"><source>service_MusicBrainzHost</source><translation>MusicBrainz:</translation></message>
    <message id="service_CoverArtArchiveHost"><source>service_CoverArtArchiveHost</source><translation>Cover Art Archive:</translation></message>
    <message id="service_LrclibHost"><source>service_LrclibHost</source><translation>LRCLIB (lyrics):</translation></message>
    <message id="service_CatalogueHostUS"><source>service_CatalogueHostUS</source><translation>Product search (United States):</translation></message>
    <message id="service_CatalogueHostCA"><source>service_CatalogueHostCA</source><translation>Product search (Canada):</translation></message>
    <message id="service_CatalogueHostDE"><source>service_CatalogueHostDE</source><translation>Product search (Germany):</translation></message>
    <message id="service_CatalogueHostCN"><source>service_CatalogueHostCN</source><translation>Product search (China):</translation></message>
    <message id="service_CatalogueHostUK"><source>service_CatalogueHostUK</source><translation>Product search (United Kingdom):</translation></message>
    <message id="service_CatalogueHostJP"><source>service_CatalogueHostJP</source><translation>Product search (Japan):</translation></message>
    <message id="service_CatalogueHostFR"><source>service_CatalogueHostFR</source><translation>Product search (France):</translation></message>
    <message id="service_CatalogueHostES"><source>service_CatalogueHostES</source><translation>Product search (Spain):</translation></message>
    <message id="service_CatalogueHostIT"><source>service_CatalogueHostIT</source><translation>Product search (Italy):</translation></message>
    <message id="service_MakerHost"><source>service_MakerHost</source><translation>Velmora's service:</translation></message>
    <message id="service_MakerSupportAddress"><source>service_MakerSupportAddress</source><translation>Support e-mail:</translation></message>
    <message id="service_MakerWebsite"><source>service_MakerWebsite</source><translation>Website:</translation></message>
    <message id="service_MakerStoreLink"><source>service_MakerStoreLink</source><translation>Store page:</translation></message>
    <message id="prefs_keys_note"><source>prefs_keys_note</source><translation>Keys are kept in the desktop keychain, never in the settings file. A key you type replaces the stored one when you leave this pane.</translation></message>
    <message id="prefs_secret_lastfm"><source>prefs_secret_lastfm</source><translation>Last.fm API key:</translation></message>
    <message id="prefs_secret_access_key_id"><source>prefs_secret_access_key_id</source><translation>Product search access key ID:</translation></message>
    <message id="prefs_secret_secret_key"><source>prefs_secret_secret_key</source><translation>Product search secret key:</translation></message>
    <message id="prefs_secret_associate_tag"><source>prefs_secret_associate_tag</source><translation>Product search associate tag:</translation></message>
    <message id="prefs_secret_env_tip"><source>prefs_secret_env_tip</source><translation>When the environment variable %1 is set, it wins over the keychain.</translation></message>
    <message id="prefs_secret_remove"><source>prefs_secret_remove</source><translation>Remove</translation></message>
    <message id="prefs_secret_removed_at_commit"><source>prefs_secret_removed_at_commit</source><translation>Removed when you leave this pane</translation></message>
    <message id="prefs_secret_from_env"><source>prefs_secret_from_env</source><translation>From %1</translation></message>
    <message id="prefs_secret_in_keychain"><source>prefs_secret_in_keychain</source><translation>In the keychain; type to replace</translation></message>
    <message id="prefs_secret_not_set"><source>prefs_secret_not_set</source><translation>Not set</translation></message>
    <message id="prefs_secret_problem"><source>prefs_secret_problem</source><translation>%1 %2</translation></message>
    <message id="prefs_secret_not_stored"><source>prefs_secret_not_stored</source><translation>Keys Not Stored</translation></message>
    <message id="prefs_pauses_note"><source>prefs_pauses_note</source><translation>A short pause after each file keeps the progress window responsive during long runs; 0 runs without pauses.</translation></message>
    <message id="prefs_save_pause"><source>prefs_save_pause</source><translation>After each saved file:</translation></message>
    <message id="prefs_rename_pause"><source>prefs_rename_pause</source><translation>After each renamed file:</translation></message>
    <message id="prefs_seconds_suffix"><source>prefs_seconds_suffix</source><translation> s</translation></message>
</context>
</TS>
