/*
 * Holds a complete configuration as one JSON text and hands it out by reference; nothing is parsed
 * here. Its parts are tied together by exact names: the start channel, the bouquets and the timer
 * repeat names from the channel list, so a renamed channel has to be changed in each of these
 * places. Four channels carry tsid 437 and four carry 441, matching the two providers, and each
 * channel stands in exactly one bouquet. The entry "---" in the first bouquet names no channel.
 */
#include "tools/mirado-sim/sim_config.h"

namespace satlyx::sim {

// Invented channels and programmes: two providers on two transponders, two bouquets, one radio
// service, one channel with sub-services and one with an AC-3 track.
const std::string& DefaultConfigJson()
{
    static const std::string text = R"json({
  "address": "127.0.0.1",
  "ports": { "web": 80, "stream": 31338, "telnet": 23 },
  "web_credentials": { "user": "root", "password": "quenlaft" },
  "telnet_credentials": { "user": "root", "password": "plim7" },
  "power": "on",
  "start_channel": "Hanse Eins",
  "channels": [
    { "name": "Hanse Eins", "provider": "Hanse Rundfunk",
      "sid": "6dca", "tsid": "437", "onid": "1", "namespace": "c00000",
      "video_pid": 101, "video": "video-16x9", "format": "16:9",
      "audio": [ { "pid": 102, "name": "Deutsch", "media": "audio-mp2" },
                 { "pid": 103, "name": "Audiodeskription", "media": "audio-mp2", "table_code": true } ],
      "epg": [
        { "title": "Hanse Journal", "short": "Nachrichten aus dem Norden",
          "description": "Die wichtigsten Meldungen des Tages aus Hamburg, Bremen und Schleswig-Holstein.\\nMit Wetter und Seewetterbericht.",
          "minutes": 30 },
        { "title": "Kommissarin Jensen", "short": "Tod im Containerhafen",
          "description": "Ein Kranführer wird tot am Burchardkai gefunden. Kommissarin Jensen ermittelt zwischen Reedern, Zoll und einer alten Liebe, die sie längst vergessen glaubte.",
          "minutes": 90 },
        { "title": "Wetter und Verkehr", "short": "Die Lage auf See und Straße", "description": "Aktuelle Vorhersage.", "minutes": 15 },
        { "title": "Quiz am Deich", "short": "Wissen gegen Watt", "description": "Drei Kandidaten spielen um die goldene Boje.", "minutes": 45 },
        { "title": "Hafenkonzert", "short": "Musik von der Elbe", "description": "Shantys, Swing und Seemannslieder live von den Landungsbrücken.", "minutes": 60 }
      ] },
    { "name": "Hanse Zwei", "provider": "Hanse Rundfunk",
      "sid": "6dcb", "tsid": "437", "onid": "1", "namespace": "c00000",
      "video_pid": 110, "video": "video-16x9", "format": "16:9",
      "audio": [ { "pid": 120, "name": "Deutsch", "media": "audio-mp2" } ],
      "epg": [
        { "title": "Tierpark Nordheide", "short": "Nachwuchs bei den Ottern", "description": "Tierpflegerin Frauke kümmert sich um drei junge Fischotter.", "minutes": 45 },
        { "title": "Küstenküche", "short": "Scholle Finkenwerder Art", "description": "Koch Hinrich zeigt, wie die Scholle mit Speck gelingt.", "minutes": 30 },
        { "title": "Spielfilm: Sturm über Amrum", "short": "Drama, Deutschland", "description": "Eine Inselärztin muss in einer Sturmnacht allein über Leben und Tod entscheiden.", "minutes": 95 },
        { "title": "Nachtjournal", "short": "Nachrichten", "description": "Der Tag im Überblick.", "minutes": 20 }
      ] },
    { "name": "Hanse Info", "provider": "Hanse Rundfunk", "cached_pids": false,
      "sid": "6dcc", "tsid": "437", "onid": "1", "namespace": "c00000",
      "video_pid": 130, "video": "video-4x3", "format": "4:3",
      "audio": [ { "pid": 140, "name": "Deutsch", "media": "audio-mp2" } ],
      "epg": [
        { "title": "Info am Morgen", "short": "Nachrichten im Viertelstundentakt", "description": "Nachrichten, Wetter, Börse.", "minutes": 60 },
        { "title": "Im Gespräch", "short": "Interview der Woche", "description": "Ein Gast aus Politik und Wirtschaft stellt sich den Fragen der Redaktion.", "minutes": 30 },
        { "title": "Reportage: Die Werft", "short": "Vom Stahl zum Schiff", "description": "Ein Jahr auf einer Werft an der Unterweser.", "minutes": 45 }
      ] },
    { "name": "Hanse Welle Klassik", "provider": "Hanse Rundfunk", "radio": true,
      "sid": "6dd0", "tsid": "437", "onid": "1", "namespace": "c00000",
      "audio": [ { "pid": 150, "name": "Stereo", "media": "audio-mp2" } ] },
    { "name": "Alpenblick TV", "provider": "Alpenblick Medien",
      "sid": "2b", "tsid": "441", "onid": "1", "namespace": "c00000",
      "video_pid": 511, "video": "video-16x9", "format": "16:9",
      "audio": [ { "pid": 512, "name": "Deutsch", "media": "audio-mp2" } ],
      "epg": [
        { "title": "Bergfrühling", "short": "Serie", "description": "Auf der Rauhalm wird ein neuer Senner gesucht.", "minutes": 50 },
        { "title": "Alpenblick aktuell", "short": "Nachrichten aus den Bergen", "description": "Berichte aus Bayern, Tirol und Südtirol.", "minutes": 25 },
        { "title": "Die große Almwanderung", "short": "Dokumentation", "description": "Von Oberstdorf bis Meran in zwölf Tagen.", "minutes": 60 }
      ] },
    { "name": "Sportwelt", "provider": "Alpenblick Medien",
      "sid": "2c", "tsid": "441", "onid": "1", "namespace": "c00000",
      "video_pid": 513, "video": "video-16x9", "format": "16:9",
      "audio": [ { "pid": 514, "name": "Deutsch", "media": "audio-mp2" } ],
      "subservices": [
        { "name": "Hauptprogramm", "sid": "2c", "video_pid": 513, "audio_pid": 514 },
        { "name": "Kamera Boxengasse", "sid": "2d", "video_pid": 529, "audio_pid": 530 },
        { "name": "Kamera Onboard", "sid": "2e", "video_pid": 545, "audio_pid": 546, "video": "video-4x3", "format": "4:3" }
      ],
      "epg": [
        { "title": "Motorsport live: Großer Preis am Salzachring", "short": "Das Rennen", "description": "Live mit allen Kameras. Über das Menü Video-Auswahl wählen Sie die Boxengasse oder die Onboard-Kamera.", "minutes": 120 },
        { "title": "Sportwelt kompakt", "short": "Ergebnisse des Tages", "description": "Fußball, Handball, Wintersport.", "minutes": 30 }
      ] },
    { "name": "Kino Plus", "provider": "Alpenblick Medien",
      "sid": "2f", "tsid": "441", "onid": "1", "namespace": "c00000",
      "video_pid": 561, "video": "video-16x9", "format": "16:9",
      "audio": [ { "pid": 562, "name": "Deutsch", "media": "audio-mp2" },
                 { "pid": 564, "name": "Dolby Digital AC3", "media": "audio-ac3", "ac3": true } ],
      "epg": [
        { "title": "Die Nacht am Leuchtturm", "short": "Thriller, Deutschland", "description": "Ein Leuchtturmwärter entdeckt in einer Novembernacht ein Boot ohne Besatzung.", "minutes": 105 },
        { "title": "Kinomagazin", "short": "Neu auf der Leinwand", "description": "Die Starts der Woche.", "minutes": 25 },
        { "title": "Der Fluss der Zeit", "short": "Drama, Österreich", "description": "Drei Generationen einer Familie an der Donau.", "minutes": 115 }
      ] },
    { "name": "Heimatkanal S\u00fcd", "provider": "Alpenblick Medien",
      "sid": "30", "tsid": "441", "onid": "1", "namespace": "c00000",
      "video_pid": 577, "video": "video-4x3", "format": "4:3",
      "audio": [ { "pid": 578, "name": "Deutsch", "media": "audio-mp2" } ],
      "epg": [
        { "title": "Volksmusik am Sonntag", "short": "Aus dem Festzelt", "description": "Blasmusik und Stubenmusi.", "minutes": 60 },
        { "title": "Unser Dorf", "short": "Kirchberg an der Ache", "description": "Ein Porträt.", "minutes": 30 }
      ] }
  ],
  "bouquets": [
    { "name": "Favoriten", "file": "userbouquet.favoriten.tv",
      "channels": [ "Hanse Eins", "Alpenblick TV", "---", "Sportwelt", "Kino Plus" ] },
    { "name": "Regional", "file": "userbouquet.regional.tv",
      "channels": [ "Hanse Info", "Heimatkanal S\u00fcd", "Hanse Welle Klassik", "Hanse Zwei" ] }
  ],
  "timers": [
    { "channel": "Kino Plus", "title": "Der Fluss der Zeit", "event_id": "1a2b", "type": 44,
      "begin_in_minutes": 1440, "minutes": 115 }
  ]
})json";
    // The string is built on the first call, once even if several threads arrive together, and
    // every caller then shares it until the program exits; whoever wants a changed configuration
    // has to copy it. The timer at the end of the text mirrors the third programme of Kino Plus,
    // with the same title and the same 115 minutes, so an edit to one belongs in the other. Its
    // start lies 1440 minutes, one day, ahead, while that channel's programmes add up to 105 + 25
    // + 115 = 245 minutes.
    return text;
}

}  // namespace satlyx::sim
