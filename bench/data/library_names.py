"""Names of a music library as people keep them: artists with many albums, albums with
discs, track numbers, titles in the scripts a collection gathers over the years. Used by
make_playlist.py and make_library.py; every choice comes from a seeded generator, so the
same arguments always give the same names."""
import random

# Words people title songs with, by script, weighted by how often each script turns up in a
# collection bought in Western Europe: mostly English, then the neighbouring languages with
# their accents, some Russian, Greek, Japanese, Korean and Chinese.
SCRIPTS = [
    (0.58, ["Love", "Night", "Blue", "River", "Song", "Dream", "Fire", "Rain", "Heart", "Road",
            "Moon", "Sun", "Ocean", "Light", "Shadow", "Time", "Home", "Summer", "Winter",
            "City", "the", "of", "in", "my", "You", "Me", "Wild", "Gold", "Train", "Stars"]),
    (0.16, ["Café", "Straße", "Déjà", "Été", "Über", "Señor", "Ångström", "Naïve", "Cœur",
            "Mañana", "Ölüdeniz", "Łódź", "Čaj", "Zoë", "Fièvre", "Noël", "Mädchen", "São",
            "Ça", "Ñandú", "Kärlek", "Ærø"]),
    (0.10, ["Ночь", "река", "Любовь", "Москва", "звезда", "Дорога", "небо", "Весна", "Осень",
            "город"]),
    (0.05, ["Θάλασσα", "νύχτα", "Αγάπη", "ήλιος", "Ωραία", "Καρδιά"]),
    (0.11, ["東京", "夜", "愛してる", "さくら", "사랑", "바다", "月光", "雨の日", "青春", "花火",
            "北京", "서울"]),
]
EMOJI = ["\U0001F3B5", "\U0001F525", "\u2764\ufe0f", "\U0001F30A", "\u2728"]
ASCII_ONLY = SCRIPTS[0][1]
EXTENSIONS = ["mp3"] * 5 + ["flac", "flac", "ogg", "m4a", "opus", "wma"]
SUFFIXES = [" (Live)", " (Remastered)", " (feat. {})", " - Radio Edit", " [Demo]"]


class Names:
    def __init__(self, seed, script):
        self.rng = random.Random(seed)
        self.script = script

    def pool(self):
        if self.script == "ascii":
            return ASCII_ONLY
        r = self.rng.random()
        for weight, words in SCRIPTS:
            if r < weight:
                return words
            r -= weight
        return SCRIPTS[-1][1]

    def phrase(self, most=4):
        # One script a phrase, as a title is in one language; now and then a symbol.
        words = self.pool()
        text = " ".join(self.rng.choice(words) for _ in range(self.rng.randint(1, most)))
        if self.script != "ascii" and self.rng.random() < 0.01:
            text += " " + self.rng.choice(EMOJI)
        return text

    def track_title(self, number):
        title = f"{number:02d} - {self.phrase()}"
        if self.rng.random() < 0.08:
            title += self.rng.choice(SUFFIXES).format(self.phrase(2))
        return title

    def artist(self, number):
        return f"{self.phrase(3)} {number:04d}"

    def album(self):
        return f"{1960 + self.rng.randrange(66)} - {self.phrase()}"

    def extension(self):
        return self.rng.choice(EXTENSIONS)

    def legacy(self, name):
        """A name copied from an old system: now and then a Latin-1 byte, not UTF-8."""
        if self.script == "legacy" and self.rng.random() < 0.02:
            return name.replace(b" ", self.rng.choice([b" \xe9", b" \xfc", b" \xe7"]), 1)
        return name
