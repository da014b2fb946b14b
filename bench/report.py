#!/usr/bin/env python3
"""Turns the JSON of a za_bench run into the tables of BENCHMARKS.md.

    bench/report.py RESULTS.json

Each figure is the median over the run's repetitions; a ratio is the module's median over
its baseline's. The targets: TimeSlice within 1.10 times its baseline from 100 entries on,
and its cost per entry at 10,000 entries within 1.2 times that at 100.
"""
import json
import statistics
import sys
from collections import defaultdict


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = defaultdict(list)
    errors = []
    for b in data['benchmarks']:
        if b.get('run_type') != 'iteration':
            continue
        if b.get('error_occurred'):
            errors.append(f"{b['run_name']}: {b.get('error_message')}")
            continue
        if 'per_entry' in b:
            value = b['per_entry'] * 1e9  # seconds per entry
        else:
            scale = {'ns': 1.0, 'us': 1e3, 'ms': 1e6, 's': 1e9}[b['time_unit']]
            value = b['real_time'] * scale
        runs[b['run_name']].append(value)
    return data['context'], {name: statistics.median(v) for name, v in runs.items()}, \
        {name: len(v) for name, v in runs.items()}, errors


def main():
    context, median, count, errors = load(sys.argv[1])
    print(f"host: {context.get('host_name')}, {context.get('num_cpus')} CPUs at "
          f"{context.get('mhz_per_cpu')} MHz, run {context.get('date')}; "
          f"median of {max(count.values(), default=0)} repetitions")
    for error in errors:
        print('ERROR', error)
    ok = not errors

    print('\nTimeSlice, ns per entry')
    print(f"{'entries':<14}{'entries':>8}{'module':>10}{'baseline':>10}{'ratio':>8}")
    for mix in ('out_of_range', 'in_range', 'half'):
        for n in (1, 10, 100, 1000, 10000):
            m = median.get(f'TimeSlice/module/{mix}/{n}')
            b = median.get(f'TimeSlice/baseline/{mix}/{n}')
            if m is None or b is None:
                continue
            ratio = m / b
            mark = ''
            if n >= 100:
                mark = '  ok' if ratio <= 1.10 else '  over 1.10'
                ok = ok and ratio <= 1.10
            print(f'{mix:<14}{n:>8}{m:>10.2f}{b:>10.2f}{ratio:>8.2f}{mark}')
    print('\nTimeSlice against the realistic host, ns per entry')
    for mix in ('out_of_range', 'in_range'):
        for n in (100, 1000):
            m = median.get(f'TimeSlice/module/geo_{mix}/{n}')
            b = median.get(f'TimeSlice/baseline/geo_{mix}/{n}')
            if m is not None and b is not None:
                print(f'{mix:<14}{n:>8}{m:>10.2f}{b:>10.2f}{m / b:>8.2f}')

    print('\nTimeSlice linearity, ns per entry at 10,000 over ns per entry at 100')
    for mix in ('out_of_range', 'in_range', 'half'):
        for who in ('module', 'baseline'):
            a = median.get(f'TimeSlice/{who}/{mix}/100')
            z = median.get(f'TimeSlice/{who}/{mix}/10000')
            if a and z:
                mark = ''
                if who == 'module':
                    mark = '  ok' if z / a <= 1.2 else '  over 1.2'
                    ok = ok and z / a <= 1.2
                print(f'{mix:<14}{who:<10}{z / a:>6.2f}{mark}')

    print('\nReadTag arry, ns per text')
    print(f"{'text':<10}{'texts':>8}{'module':>10}{'baseline':>10}{'ratio':>8}")
    for length in (10, 255):
        for n in (1, 100, 10000):
            m = median.get(f'ReadTag_arry/module/text{length}/{n}')
            b = median.get(f'ReadTag_arry/baseline/text{length}/{n}')
            if m and b:
                print(f'{length:<10}{n:>8}{m:>10.2f}{b:>10.2f}{m / b:>8.2f}')

    m = median.get('Instantiate_Destroy/module')
    b = median.get('Instantiate_Destroy/baseline')
    if m and b:
        print(f'\nInstantiateObject + DestroyObject, ns per pair: module {m:.2f}, '
              f'baseline {b:.2f}, ratio {m / b:.2f}')
    print('\ntargets: ' + ('all met' if ok else 'not all met'))


if __name__ == '__main__':
    main()
