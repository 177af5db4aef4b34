<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<!-- The preferences window and its panes; the message id is the key that the code passes to L10n::text. -->
<context>
    <name>prefs</name>
    <message id="MP3 Tags"><source>MP3 Tags</source><translation>MP3 标签</translation></message>
    <message id="prefs_services"><source>prefs_services</source><translation>网络服务</translation></message>
    <message id="prefs_lyrics_box"><source>prefs_lyrics_box</source><translation>歌词</translation></message>
    <message id="prefs_trim_lrc"><source>prefs_trim_lrc</source><translation>去掉下载歌词中的时间标签和其他方括号标签</translation></message>
    <message id="prefs_trim_lrc_tip"><source>prefs_trim_lrc_tip</source><translation>所有 [ … ] 标签都会去掉，歌词的分行保持不变。</translation></message>
    <message id="prefs_server_label"><source>prefs_server_label</source><translation>歌词来源：</translation></message>
    <message id="prefs_server_qianqian"><source>prefs_server_qianqian</source><translation>千千静听</translation></message>
    <message id="prefs_server_baidu"><source>prefs_server_baidu</source><translation>百度</translation></message>
    <message id="prefs_server_lrclib"><source>prefs_server_lrclib</source><translation>LRCLIB</translation></message>
    <message id="prefs_server_none"><source>prefs_server_none</source><translation>不下载歌词</translation></message>
    <message id="prefs_poptip_label"><source>prefs_poptip_label</source><translation>千千静听没有完全匹配的结果时：</translation></message>
    <message id="prefs_poptip_ask"><source>prefs_poptip_ask</source><translation>让我选择</translation></message>
    <message id="prefs_poptip_first"><source>prefs_poptip_first</source><translation>取第一个结果</translation></message>
    <message id="prefs_poptip_skip"><source>prefs_poptip_skip</source><translation>都不取</translation></message>
    <message id="prefs_artwork_box"><source>prefs_artwork_box</source><translation>封面</translation></message>
    <message id="prefs_artwork_label"><source>prefs_artwork_label</source><translation>下载的封面：</translation></message>
    <message id="prefs_artwork_replace"><source>prefs_artwork_replace</source><translation>替换文件原有的图片</translation></message>
    <message id="prefs_artwork_first"><source>prefs_artwork_first</source><translation>放在文件原有图片之前</translation></message>
    <message id="prefs_artwork_last"><source>prefs_artwork_last</source><translation>放在文件原有图片之后</translation></message>
    <message id="prefs_mp3_box"><source>prefs_mp3_box</source><translation>保存 MP3 文件时</translation></message>
    <message id="prefs_strip_ape"><source>prefs_strip_ape</source><translation>删除其中的 APE 标签</translation></message>
    <message id="prefs_strip_id3v1"><source>prefs_strip_id3v1</source><translation>删除其中的 ID3v1 标签</translation></message>
    <message id="prefs_mp3_note"><source>prefs_mp3_note</source><translation>Velmora 以 ID3v2 格式写入 MP3 文件的标签。保留的 APE 或 ID3v1 标签也会尽量更新：ID3v1 每个字段最多 30 个字符，且不能存放图片。</translation></message>
    <message id="prefs_trusted_info"><source>prefs_trusted_info</source><translation>Velmora 获准使用的文件夹。打开文件所在的文件夹会自动加入；在这里移除的文件夹，会在离开此面板或关闭窗口时被忘记。</translation></message>
    <message id="prefs_trusted_column"><source>prefs_trusted_column</source><translation>文件夹</translation></message>
    <message id="prefs_trusted_add"><source>prefs_trusted_add</source><translation>添加…</translation></message>
    <message id="prefs_trusted_add_tip"><source>prefs_trusted_add_tip</source><translation>选择要加入的文件夹（可多选）</translation></message>
    <message id="prefs_trusted_remove"><source>prefs_trusted_remove</source><translation>移除</translation></message>
    <message id="prefs_trusted_remove_tip"><source>prefs_trusted_remove_tip</source><translation>移除所选文件夹（Delete 键）</translation></message>
    <message id="prefs_trusted_add_title"><source>prefs_trusted_add_title</source><translation>添加受信任的文件夹</translation></message>
    <message id="prefs_trusted_add_prompt"><source>prefs_trusted_add_prompt</source><translation>添加</translation></message>
    <message id="prefs_tab_addresses"><source>prefs_tab_addresses</source><translation>服务地址</translation></message>
    <message id="prefs_tab_keys"><source>prefs_tab_keys</source><translation>密钥</translation></message>
    <message id="prefs_tab_pauses"><source>prefs_tab_pauses</source><translation>间歇</translation></message>
    <message id="prefs_hosts_note"><source>prefs_hosts_note</source><translation>Velmora 使用的各项网络服务的地址。地址留空即关闭该服务，不会向它发送任何内容。</translation></message>
    <message id="prefs_host_off"><source>prefs_host_off</source><translation>已关闭（不发送任何内容）</translation></message>
    <message id="prefs_host_default"><source>prefs_host_default</source><translation>内置地址：%1</translation></message>
    <message id="prefs_host_no_default"><source>prefs_host_no_default</source><translation>没有内置地址</translation></message>
    <message id="prefs_host_reset"><source>prefs_host_reset</source><translation>默认</translation></message>
    <message id="prefs_host_invalid"><source>prefs_host_invalid</source><translation>不是带主机名的 http 或 https 地址：该服务将保持关闭。</translation></message>
    <message id="service_LastfmHost"><source>service_LastfmHost</source><translation>Last.fm（封面）：</translation></message>
    <message id="service_QianQianHost"><source>service_QianQianHost</source><translation>千千静听（歌词）：</translation></message>
    <message id="service_BaiduHost"><source>service_BaiduHost</source><translation>百度（歌词）：</translation></message>
    <message id="service_MusicBrainzHost"><source>service_MusicBrainzHost</source><translation>MusicBrainz：</translation></message>
    <message id="service_CoverArtArchiveHost"><source>service_CoverArtArchiveHost</source><translation>Cover Art Archive：</translation></message>
    <message id="service_LrclibHost"><source>service_LrclibHost</source><translation>LRCLIB（歌词）：</translation></message>
    <message id="service_CatalogueHostUS"><source>service_CatalogueHostUS</source><translation>商品搜索（美国）：</translation></message>
    <message id="service_CatalogueHostCA"><source>service_CatalogueHostCA</source><translation>商品搜索（加拿大）：</translation></message>
    <message id="service_CatalogueHostDE"><source>service_CatalogueHostDE</source><translation>商品搜索（德国）：</translation></message>
    <message id="service_CatalogueHostCN"><source>service_CatalogueHostCN</source><translation>商品搜索（中国）：</translation></message>
    <message id="service_CatalogueHostUK"><source>service_CatalogueHostUK</source><translation>商品搜索（英国）：</translation></message>
    <message id="service_CatalogueHostJP"><source>service_CatalogueHostJP</source><translation>商品搜索（日本）：</translation></message>
    <message id="service_CatalogueHostFR"><source>service_CatalogueHostFR</source><translation>商品搜索（法国）：</translation></message>
    <message id="service_CatalogueHostES"><source>service_CatalogueHostES</source><translation>商品搜索（西班牙）：</translation></message>
    <message id="service_CatalogueHostIT"><source>service_CatalogueHostIT</source><translation>商品搜索（意大利）：</translation></message>
    <message id="service_MakerHost"><source>service_MakerHost</source><translation>Velmora 服务：</translation></message>
    <message id="service_MakerSupportAddress"><source>service_MakerSupportAddress</source><translation>支持邮箱：</translation></message>
    <message id="service_MakerWebsite"><source>service_MakerWebsite</source><translation>网站：</translation></message>
    <message id="service_MakerStoreLink"><source>service_MakerStoreLink</source><translation>商店页面：</translation></message>
    <message id="prefs_keys_note"><source>prefs_keys_note</source><translation>密钥保存在桌面钥匙环中，绝不写入设置文件。离开此面板时，输入的密钥会替换已保存的密钥。</translation></message>
    <message id="prefs_secret_lastfm"><source>prefs_secret_lastfm</source><translation>Last.fm API 密钥：</translation></message>
    <message id="prefs_secret_access_key_id"><source>prefs_secret_access_key_id</source><translation>商品搜索访问密钥 ID：</translation></message>
    <message id="prefs_secret_secret_key"><source>prefs_secret_secret_key</source><translation>商品搜索私密密钥：</translation></message>
    <message id="prefs_secret_associate_tag"><source>prefs_secret_associate_tag</source><translation>商品搜索联盟标签：</translation></message>
    <message id="prefs_secret_env_tip"><source>prefs_secret_env_tip</source><translation>设置了环境变量 %1 时，以它为准，而不是钥匙环。</translation></message>
    <message id="prefs_secret_remove"><source>prefs_secret_remove</source><translation>移除</translation></message>
    <message id="prefs_secret_removed_at_commit"><source>prefs_secret_removed_at_commit</source><translation>离开此面板时移除</translation></message>
    <message id="prefs_secret_from_env"><source>prefs_secret_from_env</source><translation>来自 %1</translation></message>
    <message id="prefs_secret_in_keychain"><source>prefs_secret_in_keychain</source><translation>已在钥匙环中；输入新值可替换</translation></message>
    <message id="prefs_secret_not_set"><source>prefs_secret_not_set</source><translation>未设置</translation></message>
    <message id="prefs_secret_problem"><source>prefs_secret_problem</source><translation>%1 %2</translation></message>
    <message id="prefs_secret_not_stored"><source>prefs_secret_not_stored</source><translation>密钥未保存</translation></message>
    <message id="prefs_pauses_note"><source>prefs_pauses_note</source><translation>每处理一个文件后稍作停顿，可让长时间运行时的进度窗口保持响应；设为 0 则不停顿。</translation></message>
    <message id="prefs_save_pause"><source>prefs_save_pause</source><translation>每保存一个文件后：</translation></message>
    <message id="prefs_rename_pause"><source>prefs_rename_pause</source><translation>每重命名一个文件后：</translation></message>
    <message id="prefs_seconds_suffix"><source>prefs_seconds_suffix</source><translation> 秒</translation></message>
</context>
</TS>
