"""Media files given on the command line become the list and play; http entries play as
streams from a server."""
import os

import fileserver
import media
import qnsys

KEY = "HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet"


def tagged_mp3(path, seconds, title):
    """An MP3 that starts with an ID3v2.3 tag, as most MP3s do: its first line is "ID3\\x03"."""
    media.make_mp3(path + ".raw", seconds)
    text = b"\x00" + title.encode() + b"\r\n"
    frame = b"TIT2" + len(text).to_bytes(4, "big") + b"\x00\x00" + text
    size = len(frame)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    with open(path + ".raw", "rb") as f:
        frames = f.read()
    os.remove(path + ".raw")
    with open(path, "wb") as f:
        f.write(b"ID3\x03\x00\x00" + syncsafe + frame + frames)
    return path


def saved_files(player):
    return list(qnsys.store_values(player.read_store())[KEY + "\\Files"].values())


class MediaArgumentsTest(qnsys.SystemTest):
    def test_an_mp3_argument_plays_and_the_saved_list_holds_it(self):
        player = self.player()
        song = tagged_mp3(os.path.join(player.home, "song.mp3"), 4.0, "Song")
        # Relative, as a shell in its folder gives it.
        player.start("song.mp3", cwd=player.home)
        player.wait_window()
        # The window shows the title of its tag; the list keeps the caption of its name.
        self.assertTrue(qnsys.wait_until(lambda: '"Song - Quinlet"' in player.prop("_NET_WM_ICON_NAME"), 10),
                        player.prop("_NET_WM_ICON_NAME"))
        pid = player.process.pid
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 15),
                        "the MP3 did not play\n" + player.output())
        self.assertEqual(player.stop(), 0, player.output())
        self.assertEqual(saved_files(player), [song + "\bsong"])

    def test_a_second_start_hands_over_every_mp3_in_one_go(self):
        first = self.player()
        wav = media.make_wav(os.path.join(first.home, "tone.wav"), 30.0)
        listed = os.path.join(first.home, "list.qnl")
        with open(listed, "wb") as f:
            f.write(wav.encode() + b"\bTone\r\n")
        first.start(listed)
        first.wait_window()
        b = tagged_mp3(os.path.join(first.home, "b.mp3"), 3.0, "Bee")
        a = tagged_mp3(os.path.join(first.home, "a.mp3"), 3.0, "Ay")
        second = self.player(home=first.home).start(b, "a.mp3", cwd=first.home)
        self.assertEqual(second.exited(15), 0, second.output())
        # The title follows once GStreamer has checked the first MP3, after the answer.
        self.assertTrue(qnsys.wait_until(lambda: '"Bee - Quinlet"' in first.prop("_NET_WM_ICON_NAME"), 10),
                        first.prop("_NET_WM_ICON_NAME"))
        pid = first.process.pid
        self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 15),
                        "the first handed MP3 did not play\n" + first.output())
        self.assertEqual(first.stop(), 0, first.output())
        self.assertEqual(saved_files(first), [b + "\bb", a + "\ba"])

    def test_an_http_entry_plays_from_a_server_into_the_sound_server(self):
        player = self.player()
        served = os.path.join(player.home, "served")
        os.makedirs(served)
        media.make_mp3(os.path.join(served, "live.mp3"), 20.0)
        server = fileserver.FileServer(served)
        try:
            url = server.url("live.mp3")
            player.start(url)
            player.wait_window()
            pid = player.process.pid
            self.assertTrue(qnsys.wait_until(lambda: qnsys.sink_inputs(pid, playing=True), 15),
                            "the stream did not play\n" + player.output())
            self.assertIn("GET /live.mp3", server.requests())
            self.assertIn('"live - Quinlet"', player.prop("_NET_WM_ICON_NAME"))
            self.assertEqual(player.stop(), 0, player.output())
            self.assertEqual(saved_files(player), [url + "\blive"])
        finally:
            server.close()

    def test_an_http_stream_shows_the_title_it_sends(self):
        player = self.player()
        served = os.path.join(player.home, "served")
        os.makedirs(served)
        media.make_tagged(os.path.join(served, "radio.mp3"), 20.0, title="Night Song",
                          artist="The Sender")
        server = fileserver.FileServer(served)
        try:
            player.start(server.url("radio.mp3"))
            player.wait_window()
            shown = '"The Sender - Night Song - Quinlet"'
            self.assertTrue(qnsys.wait_until(lambda: shown in player.prop("_NET_WM_ICON_NAME"), 15),
                            player.prop("_NET_WM_ICON_NAME") + "\n" + player.output())
            self.assertEqual(player.stop(), 0, player.output())
        finally:
            server.close()


if __name__ == "__main__":
    qnsys.main()
