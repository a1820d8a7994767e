#!/usr/bin/env python3
"""Plays the difficulty curve and writes docs/balance.md and docs/balance.png (see scripts/balance)."""
import argparse, collections, csv, json, os, re, shutil, subprocess, sys, tempfile, time
from concurrent.futures import ThreadPoolExecutor

SKILLS = ["idle", "novice", "average", "expert"]
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def span(text):
    a, _, b = text.partition("-")
    return list(range(int(a), int(b or a) + 1))


def level_count():
    with open(os.path.join(ROOT, "content/scenes/loader.json")) as f:
        text = json.dumps(json.load(f))
    return int(re.search(r'"_levelsCount": (\d+)', text).group(1))


def stage_cost(level):
    """How long a level takes to play, roughly: its game time, the more the friends on its road
    (each a navigation agent and a trigger). The longest runs start first, so a crowd stage does
    not begin last and leave every other core idle while it plays."""
    try:
        with open(os.path.join(ROOT, f"content/stages/level{level:02d}.json")) as f:
            stage = json.load(f)
        friends = sum(int(g.get("count", 1)) for g in stage.get("friends", []))
        return float(stage.get("length", 300)) / max(0.1, float(stage.get("speed", 6))) * (1 + friends / 40)
    except (OSError, ValueError, TypeError, AttributeError):
        return 0.0


def play(binary, out, skill, seed, level):
    """One attempt at one level from a fresh save; returns the CSV row."""
    data = tempfile.mkdtemp(prefix="rs-balance-")
    path = os.path.join(out, f"{skill}-s{seed}-l{level:02d}.csv")
    try:
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(data, "state"))
        r = subprocess.run([binary, "--headless", "--autoplay", "--bot", skill, "--seed", str(seed), "--start-level",
                            str(level), "--levels", "1", "--data-dir", os.path.join(data, "data"), "--csv", path],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=600)
        if r.returncode != 0:
            raise RuntimeError(f"{skill} seed {seed} level {level}: exit {r.returncode}\n{r.stderr[-2000:]}")
        with open(path) as f:
            rows = list(csv.DictReader(f))
        if len(rows) != 1 or int(rows[0]["level"]) != level:
            raise RuntimeError(f"{skill} seed {seed} level {level}: expected one result of that level in {path}")
        return rows[0]
    finally:
        shutil.rmtree(data, ignore_errors=True)


def pct(x):
    return f"{100 * x:.0f} %"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--levels", default=None, help="A-B (default: every stage)")
    ap.add_argument("--skills", default=",".join(SKILLS))
    ap.add_argument("--seeds", default="1-5")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--no-docs", action="store_true", help="print the summary only")
    a = ap.parse_args()
    count = level_count()
    levels = span(a.levels) if a.levels else list(range(1, count + 1))
    skills = [s for s in a.skills.split(",") if s]
    seeds = span(a.seeds)
    out = os.path.join(ROOT, "build/balance")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    runs = [(s, seed, lv) for s in skills for seed in seeds for lv in levels]
    cost = {lv: stage_cost(lv) for lv in levels}
    runs.sort(key=lambda r: -cost[r[2]])  # stable: equal costs keep their order
    started = time.time()
    with ThreadPoolExecutor(max_workers=a.jobs) as pool:
        rows = list(pool.map(lambda r: play(a.bin, out, *r), runs))
    wall = time.time() - started
    res = collections.defaultdict(list)  # (skill, level) -> rows
    for (s, seed, lv), row in zip(runs, rows):
        res[(s, lv)].append(row)

    def win(s, lvs):
        rs = [r for lv in lvs for r in res[(s, lv)]]
        return sum(r["result"] == "won" for r in rs) / max(1, len(rs))

    def friends(s, lv):
        rs = res[(s, lv)]
        return sum(int(r["friends_at_finish"]) for r in rs) / max(1, len(rs))

    def share(s, lv):
        rs = res[(s, lv)]
        return sum(int(r["friends_at_finish"]) / max(1, int(r["friends_on_stage"])) for r in rs) / max(1, len(rs))

    first3 = [lv for lv in levels if lv <= 3]
    last10 = [lv for lv in levels if lv > count - 10]
    checks = []

    def check(text, ok):
        checks.append((text, ok))

    if "idle" in skills:
        late = [lv for lv in levels if lv >= 2]
        check("idle loses every level from 2 on", all(win("idle", [lv]) == 0 for lv in late))
        if 1 in levels and "average" in skills:
            check("level 1: idle has at most half of average's friends",
                  friends("idle", 1) <= 0.5 * friends("average", 1))
    for s, lo3, band in [("novice", 0.8, (0.3, 0.6)), ("average", 0.9, (0.55, 0.85))]:
        if s not in skills:
            continue
        if first3:
            check(f"{s} wins at least {pct(lo3)} of levels 1 to 3 ({pct(win(s, first3))})", win(s, first3) >= lo3)
        if last10:
            w = win(s, last10)
            check(f"{s} wins {pct(band[0])} to {pct(band[1])} of the last ten levels ({pct(w)})", band[0] <= w <= band[1])
    if "expert" in skills:
        check(f"expert wins at least 95 % of all levels ({pct(win('expert', levels))})", win("expert", levels) >= 0.95)
        never = [lv for lv in levels if win("expert", [lv]) == 0]
        check("expert wins every level with at least one seed" + (f" (not {never})" if never else ""), not never)
    if "average" in skills and len(levels) > 1:
        a1, an = share("average", levels[0]), share("average", levels[-1])
        check(f"average's crowd share falls from level {levels[0]} ({pct(a1)}) to level {levels[-1]} ({pct(an)})", an < a1)

    for text, ok in checks:
        print(("ok    " if ok else "MISS  ") + text)
    print(f"{len(runs)} runs in {wall:.0f} s on {a.jobs} processes")
    for s in skills:
        print(f"{s:8s}", " ".join(f"{int(5 * win(s, [lv]) + 0.5) if len(seeds) == 5 else round(win(s, [lv]), 1)}" for lv in levels))
    if a.no_docs:
        return 0 if all(ok for _, ok in checks) else 1

    dat = os.path.join(out, "balance.dat")
    with open(dat, "w") as d:
        d.write("# level " + " ".join(f"{s}_win {s}_friends" for s in skills) + "\n")
        for lv in levels:
            d.write(f"{lv} " + " ".join(f"{win(s, [lv]):.3f} {friends(s, lv):.2f}" for s in skills) + "\n")
    write_plot(dat, skills, len(seeds))
    write_md(levels, skills, seeds, win, friends, share, checks, first3, last10, wall, a.jobs, len(runs))
    print("docs/balance.md and docs/balance.png written")
    return 0 if all(ok for _, ok in checks) else 1


def write_plot(dat, skills, nseeds):
    cols = {s: 2 + 2 * i for i, s in enumerate(skills)}
    colour = {"idle": "#888888", "novice": "#d95f02", "average": "#1b9e77", "expert": "#7570b3"}
    win = ", ".join(f"'{dat}' using 1:{cols[s]} with linespoints lw 2 pt 7 ps 0.6 lc rgb '{colour.get(s, '#000000')}' title '{s}'"
                    for s in skills)
    fr = ", ".join(f"'{dat}' using 1:{cols[s] + 1} with linespoints lw 2 pt 7 ps 0.6 lc rgb '{colour.get(s, '#000000')}' notitle"
                   for s in skills)
    gp = f"""
set terminal png size 1100,760
set output '{os.path.join(ROOT, 'docs/balance.png')}'
set multiplot layout 2,1 title 'Difficulty curve: each level played once from a fresh save, seeds 1 to {nseeds}'
set key outside right top vertical
set xrange [0.5:*]
set xtics 5
set mxtics 5
set grid
set ylabel 'win rate'
set yrange [-0.05:1.05]
plot {win}
set ylabel 'friends at the finish'
set xlabel 'level'
set yrange [0:*]
plot {fr}
unset multiplot
"""
    subprocess.run(["gnuplot"], input=gp, text=True, check=True)


def write_md(levels, skills, seeds, win, friends, share, checks, first3, last10, wall, jobs, nruns):
    L = []
    L.append("# Balance\n")
    L.append("How hard Rallyshot is, measured: the built-in player plays every level at four skills, each over seeds "
             f"{seeds[0]} to {seeds[-1]}. Every run is a fresh save that starts at the level and plays it once "
             "(`--start-level N --levels 1`), so it has no store upgrades; a player who has come that far has some, "
             "which brings more friends to the finish but does not change whether the runner gets through. "
             "Written by `scripts/balance`; the skills are described under \"The skills\" below.\n")
    L.append("![win rate and friends at the finish per level and skill](balance.png)\n")
    L.append("## Targets\n")
    for text, ok in checks:
        L.append(f"- {'met' if ok else '**missed**'}: {text}")
    L.append("")
    L.append("## The skills\n")
    L.append(SKILL_TEXT)
    L.append("## Per level\n")
    L.append("Wins out of " + str(len(seeds)) + " seeds, the mean friends at the finish and, for average, the crowd share "
             "(friends at the finish over the friends on the stage).\n")
    L.append("| level | " + " | ".join(f"{s} wins" for s in skills) + " | " + " | ".join(f"{s} friends" for s in skills) +
             (" | average share |" if "average" in skills else " |"))
    L.append("|---" * (1 + 2 * len(skills) + ("average" in skills)) + "|")
    for lv in levels:
        L.append(f"| {lv} | " + " | ".join(str(round(win(s, [lv]) * len(seeds))) for s in skills) + " | " +
                 " | ".join(f"{friends(s, lv):.1f}" for s in skills) +
                 (f" | {100 * share('average', lv):.0f} % |" if "average" in skills else " |"))
    L.append("")
    L.append(f"{nruns} runs took {wall:.0f} s on {jobs} processes.\n")
    with open(os.path.join(ROOT, "docs/balance.md"), "w") as f:
        f.write("\n".join(L))


SKILL_TEXT = """A skill is the same bot with human limits (game/devtools/BotSkill.cpp):

| skill | reaction | aim error | fastest drag | sees an obstacle |
|---|---|---|---|---|
| idle | - | - | never drags | - |
| novice | 0.45 s | 0.9 units | 85 °/s | 1.2 s ahead |
| average | 0.30 s | 0.5 units | 100 °/s | 1.2 s ahead |
| expert | 0.15 s | 0.2 units | 150 °/s | 1.4 s ahead |

- Reaction: the finger acts on what the screen showed that long ago. Simple visual reactions of
  adults take about 0.2 to 0.25 s; seeing a hazard in a moving scene and choosing a side takes
  longer, the more so for someone new to the game.
- Aim error: the point the crosshair is put on misses the friend it is meant for by a seeded
  random offset along the road and across it, drawn once per target (standard deviation as
  given). A thumb lands within about a centimetre of where it means to, a few tenths of a unit at
  the crosshair's distance for a practised player, about a unit for a beginner.
- Fastest drag: how fast the thumb turns the aim; a relaxed swipe turns it 60 to 150 degrees per
  second. The runner steers by the aim's yaw, so this is also how fast it can change lanes.
- Sees an obstacle: how far ahead, in seconds of running, an obstacle in the runner's lane is
  noticed. A beginner watches the runner, an expert reads the road. Below about 1.1 s a runner
  that reacts in 0.45 s cannot get round a block in the middle of the road at all, which is not
  how beginners play: they are late, not blind.
- Every skill gets past obstacles the same way (game/devtools/BotSteering.cpp): it learns the
  area each obstacle sweeps by watching it, and when one ahead is in the runner's lane it steers
  to a point beside the obstacles it meets together, where it can stand and which it can reach,
  and does not turn back towards the obstacle until it is behind. Aiming steers the runner too
  (the aim's yaw moves it sideways), so chasing friends is what brings a runner into trouble.
- idle taps PLAY and the panels' buttons and never touches the screen during the run.

The bot draws its misses from a generator of its own, seeded from `--seed`, so the game's own
random numbers (where movers start, when hidden obstacles appear) are the same for every skill.
"""

if __name__ == "__main__":
    sys.exit(main())
