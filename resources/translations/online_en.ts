<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<!-- Covers, lyrics, the lyric choice window and the batch download; the message id is the key. -->
<context>
    <name>online</name>
    <message id="DownloadingPrgTip">
        <source>DownloadingPrgTip</source>
        <translation>Downloading artwork and lyrics…</translation>
    </message>
    <message id="NetErrorTip">
        <source>NetErrorTip</source>
        <translation>The lyric service could not be reached. The download stops here; what was found so far is kept.</translation>
    </message>
    <message id="FailedAlbumImg">
        <source>FailedAlbumImg</source>
        <translation>No artwork found for:%1</translation>
    </message>
    <message id="FailedGetLRC">
        <source>FailedGetLRC</source>
        <translation>No lyrics found for:%1</translation>
    </message>
    <message id="DownloadAllDone">
        <source>DownloadAllDone</source>
        <translation>Artwork and lyrics downloaded.</translation>
    </message>
    <message id="LyricSelTip">
        <source>LyricSelTip</source>
        <translation>No exact match for “%1” by %2. Choose the lyric to download:</translation>
    </message>
    <message id="lrcsel_window_title">
        <source>lrcsel_window_title</source>
        <translation>Choose a Lyric</translation>
    </message>
    <message id="lrcsel_column_title">
        <source>lrcsel_column_title</source>
        <translation>Title</translation>
    </message>
    <message id="lrcsel_column_artist">
        <source>lrcsel_column_artist</source>
        <translation>Artist</translation>
    </message>
    <message id="lrcsel_done">
        <source>lrcsel_done</source>
        <translation>Done</translation>
    </message>
    <message id="lrcsel_cancel">
        <source>lrcsel_cancel</source>
        <translation>Cancel</translation>
    </message>
    <message id="lyrics_align_left">
        <source>lyrics_align_left</source>
        <translation>Align left</translation>
    </message>
    <message id="lyrics_align_center">
        <source>lyrics_align_center</source>
        <translation>Centre</translation>
    </message>
    <message id="lyrics_align_right">
        <source>lyrics_align_right</source>
        <translation>Align right</translation>
    </message>
    <message id="lyrics_search_on">
        <source>lyrics_search_on</source>
        <translation>Search on:</translation>
    </message>
    <message id="lyrics_search">
        <source>lyrics_search</source>
        <translation>Search</translation>
    </message>
    <message id="lyrics_search_tip">
        <source>lyrics_search_tip</source>
        <translation>Open the chosen site's search for this song in your web browser</translation>
    </message>
    <message id="lyrics_placeholder">
        <source>lyrics_placeholder</source>
        <translation>No lyrics. Type or paste them here, or use Download.</translation>
    </message>
    <message id="online_covers_need_key">
        <source>online_covers_need_key</source>
        <translation>No covers were looked up: Last.fm needs your API key (enter it in Preferences, or set VELMORA_LASTFM_API_KEY), and the MusicBrainz and Cover Art Archive services are switched off in the settings.</translation>
    </message>
    <message id="online_musicbrainz_estimate">
        <source>online_musicbrainz_estimate</source>
        <translation>(at least %1 left: MusicBrainz answers one request a second)</translation>
    </message>
</context>
</TS>
