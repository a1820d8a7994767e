#!/usr/bin/env python3
"""Turns the benchmark results into one table, the frame-cost data for the plot and
docs/PERFORMANCE.md (the machine, the cores and load averages, the goals with their figures, the
table, the whole-run timings and docs/performance-notes.md).

    report.py RESULTS_DIR docs/PERFORMANCE.md

RESULTS_DIR holds one Google Benchmark JSON file per executable run (bench_X.json, and
bench_X.threads2.json for a second run with two rasteriser threads), machine-load.txt, and when
they ran, timings.md and timings.json (run-timings) and balance.json (the timed balance run).
frame-cost.dat is written there for bench/frame-cost.gp.
"""
import datetime
import glob
import json
import os
import platform
import sys

FOLLOWERS = [0, 50, 100, 200, 300, 400, 1000]
SKIP_COUNTERS = ('name', 'run_name', 'run_type', 'repetitions', 'threads', 'aggregate_name', 'real_time',
                 'cpu_time', 'time_unit', 'iterations', 'family_index', 'per_family_instance_index',
                 'repetition_index', 'aggregate_unit')


def machine():
    model = ''
    try:
        for line in open('/proc/cpuinfo'):
            if line.startswith('model name'):
                model = line.split(':', 1)[1].strip()
                break
    except OSError:
        pass
    cores = os.cpu_count()
    mem = ''
    try:
        for line in open('/proc/meminfo'):
            if line.startswith('MemTotal'):
                mem = f"{int(line.split()[1]) // 1024 // 1024} GiB"
    except OSError:
        pass
    load = ''
    try:
        load = open('/proc/loadavg').read().split()[0]
    except OSError:
        pass
    pinned = os.environ.get('BENCH_CPUS', '')
    pin = f", pinned to cores {pinned}" if pinned else ", not pinned"
    return f"{model}, {cores} cores, {mem}, {platform.system()} {platform.release()}{pin}, load average {load} at the end"


def fmt_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.3f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.0f} ns"


def read_results(folder):
    """rows for the table, and by benchmark name: (median real time in ns, median counters, median
    CPU time in ns). A second run of an executable in its own process (bench_X.threads2.json)
    keys its benchmarks as NAME@2threads."""
    rows, results = [], {}
    for f in sorted(glob.glob(os.path.join(folder, 'bench_*.json'))):
        try:
            data = json.load(open(f))
        except (OSError, ValueError) as e:
            print(f"report: {f}: {e}", file=sys.stderr)
            continue
        suite = os.path.basename(f)[:-5]
        suffix = '@' + suite.split('.', 1)[1] if '.' in suite else ''
        med, cpu, spread, counters, errors = {}, {}, {}, {}, {}
        for b in data.get('benchmarks', []):
            name = b.get('run_name', b['name']) + suffix
            if b.get('error_occurred'):
                errors[name] = b.get('error_message', 'error')
                continue
            scale = {'ns': 1, 'us': 1e3, 'ms': 1e6, 's': 1e9}[b.get('time_unit', 'ns')]
            own = {k: v for k, v in b.items() if k not in SKIP_COUNTERS and isinstance(v, (int, float))}
            if b.get('aggregate_name') == 'median':
                med[name], cpu[name], counters[name] = b['real_time'] * scale, b['cpu_time'] * scale, own
            elif b.get('aggregate_name') == 'stddev':
                spread[name] = b['real_time'] * scale
            elif 'aggregate_name' not in b:
                med.setdefault(name, b['real_time'] * scale)
                cpu.setdefault(name, b['cpu_time'] * scale)
                counters.setdefault(name, own)
        for name in med:
            extra = ', '.join(f"{k} {v:.3g}" for k, v in counters.get(name, {}).items())
            rows.append((suite, name, fmt_time(med[name]), fmt_time(spread.get(name, 0)), extra))
            results[name] = (med[name], counters.get(name, {}), cpu[name])
        for name, message in errors.items():
            rows.append((suite, name, '—', '—', f"not run: {message}"))
            results.setdefault(name, (None, {'error': message}, None))
    return rows, results


def lookup(results, name):
    """The result of a benchmark by its name without the arguments Google Benchmark appends
    ("BM_GameLevel/300" finds "BM_GameLevel/300/iterations:2"; "X@threads2" the same in that run)."""
    if name in results:
        return name
    base, at, suffix = name.partition('@')
    for key in results:
        kbase, kat, ksuffix = key.partition('@')
        if ksuffix == suffix and kbase.startswith(base + '/'):
            return key
    return name


def frame_ms(results, name):
    """The median single frame in ms (the median_ms counter), else the median time."""
    name = lookup(results, name)
    if name not in results or results[name][0] is None:
        return None
    t, c, _ = results[name]
    return c.get('median_ms', t / 1e6)


def cpu_ms(results, name):
    """The median CPU time per iteration (one frame for the frame benchmarks) in ms."""
    name = lookup(results, name)
    if name not in results or results[name][2] is None:
        return None
    return results[name][2] / 1e6


def counter(results, name, key):
    name = lookup(results, name)
    if name not in results:
        return None
    return results[name][1].get(key)


def write_plot_data(results, folder):
    path = os.path.join(folder, 'frame-cost.dat')
    with open(path, 'w') as out:
        out.write('# followers  game(ours)  game(straightforward)  stage(ours)  stage(straightforward), ms per frame\n')
        for n in FOLLOWERS:
            vals = [frame_ms(results, f"BM_GameFrame/{n}"), frame_ms(results, f"BM_GameFrameStraightforward/{n}"),
                    frame_ms(results, f"BM_SimFrame/{n}"), frame_ms(results, f"BM_SimFrameStraightforward/{n}")]
            out.write(f"{n} " + ' '.join('NaN' if v is None else f"{v:.4f}" for v in vals) + '\n')
    return path


def goals(results, timings, balance):
    """(goal, figure, met) rows, the goals of this round. A figure that could not be measured is not
    met; a row whose goal is None is there for the record."""
    out = []

    def add(goal, value, text, ok):
        met = None if ok is None else bool(value is not None and ok)
        out.append((goal, text if value is not None else 'not measured', met))

    def ms(v, digits=3):
        return f"{v:.{digits}f} ms" if v is not None else ''

    g300, g1000 = frame_ms(results, 'BM_GameFrame/300'), frame_ms(results, 'BM_GameFrame/1000')
    add('Simulated frame of the real game, 300 followers ≤ 0.25 ms', g300, ms(g300), g300 is not None and g300 <= 0.25)
    add('Simulated frame, 1,000 followers ≤ 1.0 ms', g1000, ms(g1000), g1000 is not None and g1000 <= 1.0)
    ours, ref = cpu_ms(results, 'BM_GameFrame/1000'), cpu_ms(results, 'BM_GameFrameStraightforward/1000')
    r = ref / ours if ours and ref else None
    add('Simulated frame, 1,000 followers: ≥ 2 × faster than the straightforward settings (CPU time per frame)', r,
        f"{r:.2f} × ({ref:.3f} vs {ours:.3f} ms)" if r else '', r is not None and r >= 2.0)
    a = cpu_ms(results, 'BM_GameFrame/100')
    r = ours / a if a and ours else None
    add('Growth 100 → 1,000 followers ≤ 10 × (CPU time per frame)', r,
        f"{r:.2f} × ({ours:.3f} / {a:.3f} ms)" if r else '', r is not None and r <= 10)
    for threads, goal, suffix in ((4, 3.0, ''), (2, 5.0, '@threads2')):
        for label, name in (('the render benchmark\'s scene', 'BM_RenderGameplayFrame'),
                            ('the game, level 12', 'BM_GameFrameRendered/300')):
            v = frame_ms(results, name + suffix)
            add(f"Rendered frame 540 × 960, 300 figures, llvmpipe, {threads} threads ≤ {goal:g} ms ({label})", v, ms(v, 2),
                v is not None and v <= goal)
    for label, name in (('the game, level 12', 'BM_GameFrameRendered/300'),
                        ('the render benchmark\'s scene', 'BM_RenderGameplayFrame')):
        o, lib = counter(results, name, 'allocs_ours/frame'), counter(results, name, 'allocs_lib/frame')
        add(f"Heap allocations per rendered frame made by our code = 0 ({label}; the libraries' beside it)", o,
            f"ours {o:.4f}, libraries {lib:.1f} per frame" if o is not None and lib is not None else '',
            o is not None and o == 0)
    restart = results.get(lookup(results, 'BM_GameRestart'), (None, {}, None))[0]
    restart = restart / 1e6 if restart is not None else None
    add('Restart (gameplay scene load and its first frame) ≤ 5 ms', restart, ms(restart, 2),
        restart is not None and restart <= 5)
    runs = {r['name']: r for r in timings.get('runs', [])} if timings else {}

    def run(prefix):
        for k, v in runs.items():
            if k.startswith(prefix):
                return v
        return None

    for where, goal in (('offscreen window', True), ('headless', None)):
        up = run(f'start-up to the first frame that shows the store, {where}')
        v = up['median_s'] * 1e3 if up and up.get('ok') else None
        add(f"Start-up to the first frame that shows the store, {where} ≤ 150 ms" if goal else
            f"Start-up to the first frame that shows the store, {where} (for the record)", v, ms(v, 1),
            (v is not None and v <= 150) if goal else None)
    worst = counter(results, 'BM_GameLevel/300', 'max_ms')
    p99 = counter(results, 'BM_GameLevel/300', 'p99_ms')
    add('Worst simulated frame of a whole level, 300 followers (finish and finale included) ≤ 2.0 ms', worst,
        f"{worst:.3f} ms (99th percentile {p99:.3f} ms)" if worst is not None and p99 is not None else '',
        worst is not None and worst <= 2.0)
    stages = {s['level']: s for s in timings.get('stages', [])} if timings else {}
    for label, key in (('the slowest stage, the crowd stages aside', 'slowest'),
                       ('the slowest crowd stage (every tenth stage, 300 friends or more)', 'slowest_crowd')):
        s = timings.get(key) if timings else None
        st = stages.get(s['level']) if s else None
        v = s['factor'] if s else None
        text = (f"{v:.0f} × (level {s['level']}: {st['game_s']:.1f} s of game time in {st['level_s'] * 1e3:.0f} ms)"
                if s and st else '')
        add(f"A level headless against real time (the level's own frames), {label} ≥ 1,000 ×", v, text,
            v is not None and v >= 1000 and all(x.get('ok') for x in stages.values() if x.get('crowd') == (key != 'slowest')))
    peak = timings.get('peak_headless_mib') if timings else None
    add('Peak resident memory headless ≤ 32 MiB (start-up and every stage)', peak, f"{peak:.1f} MiB" if peak else '',
        peak is not None and peak <= 32)
    crowd = run('crowd stage rendered offscreen')
    peak = crowd['peak_mib'] if crowd and crowd.get('ok') else None
    friends = crowd.get('friends', -1) if crowd else -1
    add('Peak resident memory rendered with 300 followers ≤ 100 MiB (a crowd stage played with its crowd)', peak,
        f"{peak:.1f} MiB ({friends} friends at the finish)" if peak else '',
        peak is not None and peak <= 100)
    wall = balance['wall_s'] if balance and balance.get('ok') else None
    share = balance.get('share') if balance else ''
    add('The whole balance run (every stage × 4 skills × seeds 1 to 5) ≤ 60 s, one process per core (not pinned)',
        wall, f"{wall:.1f} s for {balance['runs']} runs on {balance['jobs']} processes for {balance['cores']} cores, "
        f"{balance['busy_cores']:.1f} cores busy on average" + (f" (only a share: {share})" if share else '')
        if wall else '', wall is not None and not share and wall <= 60 and balance['jobs'] >= balance['cores'])
    return out


def read_json(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    try:
        return json.load(open(path))
    except ValueError as e:
        print(f"report: {path}: {e}", file=sys.stderr)
        return None


def main(folder, target):
    rows, results = read_results(folder)
    timings_md = ''
    if os.path.exists(os.path.join(folder, 'timings.md')):
        timings_md = open(os.path.join(folder, 'timings.md')).read()
    timings, balance = read_json(folder, 'timings.json'), read_json(folder, 'balance.json')
    loads = ''
    if os.path.exists(os.path.join(folder, 'machine-load.txt')):
        loads = '\n'.join(f"- {line.strip()}" for line in open(os.path.join(folder, 'machine-load.txt')) if line.strip())
    write_plot_data(results, folder)
    lines = ['| suite | benchmark | median | spread (σ) | counters |', '|---|---|---|---|---|']
    lines += [f"| {a} | {b} | {c} | {d} | {e} |" for a, b, c, d, e in rows]
    table = '\n'.join(lines)
    goal_rows = goals(results, timings, balance)
    goal_lines = ['| goal | measured | met |', '|---|---|---|']
    goal_lines += [f"| {g} | {v} | {'for the record' if ok is None else 'yes' if ok else 'no'} |" for g, v, ok in goal_rows]
    goal_table = '\n'.join(goal_lines)
    print(table)
    print()
    print(goal_table)
    if timings_md:
        print(timings_md)
    caveats = []
    if os.environ.get('BENCH_QUICK'):
        caveats.append('**A quick run (BENCH_QUICK): one repetition, short runs, a share of the balance run. '
                       'It checks that every figure is made; its figures are not the ones to keep.**')
    if os.environ.get('BENCH_FILTER', '.') != '.':
        caveats.append(f"**Only the benchmarks matching `{os.environ['BENCH_FILTER']}` ran.**")
    if os.environ.get('BENCH_NO_WAIT'):
        caveats.append('**The run did not wait for the other builds on the machine (BENCH_NO_WAIT).**')
    doc = ['# Performance', '',
           f"Measured {datetime.date.today().isoformat()} on: {machine()}.", '']
    doc += caveats + ([''] if caveats else [])
    doc += ['Release build; the simulation runs on one core (the mesh build of a load uses up to four threads, '
            'the software renderer four, or two in the two-thread run). `scripts/bench` regenerates this page and '
            'docs/frame-cost.png from one run. Cores and load average of each part of the run:', '', loads, '',
            '## Goals', '', goal_table, '',
            'Frame figures are the median single frame (`median_ms`). The ratio goals (1,000 followers against the '
            'straightforward settings, growth from 100 to 1,000) use the CPU time per frame of the one run: time '
            'spent waiting for a core does not count in it, though a busy machine still slows it through the '
            'shared caches (callgrind\'s instruction counts, docs/performance-notes.md, are the check that '
            'load does not move). Allocations per rendered frame are split by the first '
            'caller outside the C and C++ runtimes: our code (the engine and the game) or a library (the GL driver, '
            'the window library, the physics library). The balance run uses every core of the machine and is not '
            'pinned.', '',
            'A crowd stage with 300 followers cannot run 1,000 × faster than real time while a 300-follower frame '
            'is allowed 0.25 ms: a frame of game time is 16.7 ms, and 16.7 ms / 0.25 ms = 67 ×. The crowd stages '
            'have their own row for that reason.', '',
            '![Simulated frame against followers](frame-cost.png)', '',
            '## Benchmarks', '',
            'Median over the repetitions of each benchmark\'s mean time, with the spread between repetitions. '
            'Frame benchmarks also give `median_ms`, the median single frame, which the goals use. '
            '`allocs/frame` counts every heap allocation (malloc and operator new, libraries included) in the '
            'measured frames, `allocs_ours/frame` and `allocs_lib/frame` split them; `phys_ms` and `nav_ms` are the '
            'physics and navigation phases inside those frames. Suites named `.threads2` ran in a process of their '
            'own with two rasteriser threads on two of the cores.', '',
            table, '']
    if timings_md:
        doc += [timings_md, '']
    notes = os.path.join(os.path.dirname(target), 'performance-notes.md')
    if os.path.exists(notes):
        doc += [open(notes).read()]
    open(target, 'w').write('\n'.join(doc))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
