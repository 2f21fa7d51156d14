#!/usr/bin/env python3
"""Makes a release of Vembra Notes from a build's files into an output folder:

  1. both programs, signed with Authenticode when a certificate is given;
  2. from them, the per-machine and the per-user package and the portable zip;
  3. both packages signed;
  4. SHA256SUMS of every file written, in sha256sum's format.

Everything is made in a temporary folder first: the output folder receives the files only once
every step has succeeded, so a failure leaves it as it was.

The build's files come from the inputs file that the build writes (one "name=value" a line:
version, host_exe, bridge_exe, icon, platform (repeated), wixl). Settings come from the
environment:
  VEMBRA_SIGN_CERT           the PKCS#12 certificate to sign with; unset: an unsigned release
  VEMBRA_SIGN_PASSWORD_FILE  the file holding its password
  VEMBRA_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional)
  SOURCE_DATE_EPOCH          the time that every file in the packages carries (optional)
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

import authenticode
import build_package
import msi_summary

SIGNATURE_DESCRIPTION = "Vembra Notes"
CHECKSUMS = "SHA256SUMS"
PROGRAM_NAMES = {"host_exe": "vembranotes.exe", "bridge_exe": "vembra_mcp.exe"}


class ReleaseError(Exception):
    pass


def read_inputs(path):
    inputs = {"platform": []}
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise ReleaseError("cannot read the build's inputs %s (build the target "
                           "vembra_release_files first): %s" % (path, error.strerror)) from None
    for line in lines:
        name, separator, value = line.partition("=")
        if not separator:
            continue
        if name == "platform":
            inputs["platform"].append(value)
        else:
            inputs[name] = value
    missing = [name for name in ("version", "host_exe", "bridge_exe", "icon", "wixl")
               if name not in inputs]
    if missing:
        raise ReleaseError("the build's inputs %s lack %s" % (path, ", ".join(missing)))
    return inputs


def signer_from(environment):
    """The signer that the settings ask for, or None for an unsigned release."""
    certificate = environment.get("VEMBRA_SIGN_CERT", "")
    password_file = environment.get("VEMBRA_SIGN_PASSWORD_FILE", "")
    timestamp_url = environment.get("VEMBRA_SIGN_TIMESTAMP_URL", "")
    if not certificate:
        # Half the settings is a mistake, never a reason to release unsigned.
        stray = [name for name, value in (("VEMBRA_SIGN_PASSWORD_FILE", password_file),
                                          ("VEMBRA_SIGN_TIMESTAMP_URL", timestamp_url)) if value]
        if stray:
            raise ReleaseError("%s is set but VEMBRA_SIGN_CERT is not" % " and ".join(stray))
        return None
    if not password_file:
        raise ReleaseError("VEMBRA_SIGN_CERT is set but VEMBRA_SIGN_PASSWORD_FILE is not: "
                           "give the file that holds the certificate's password")
    return authenticode.Signer(certificate, password_file, timestamp_url)


def source_date(environment):
    text = environment.get("SOURCE_DATE_EPOCH", "")
    if not text:
        return build_package.ZIP_EPOCH
    if not text.isdigit():
        raise ReleaseError("SOURCE_DATE_EPOCH is not a number of seconds: %r" % text)
    return int(text)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_checksums(folder, names):
    with open(os.path.join(folder, CHECKSUMS), "w", encoding="utf-8", newline="\n") as f:
        for name in names:
            f.write("%s  %s\n" % (sha256(os.path.join(folder, name)), name))


def publish(work, names, output_dir):
    """Moves the finished files into the output folder, the checksums last; a failure on the
    way takes back what this run had already put there."""
    os.makedirs(output_dir, exist_ok=True)
    placed = []
    try:
        for name in names:
            target = os.path.join(output_dir, name)
            shutil.copyfile(os.path.join(work, name), target + ".partial")
            os.replace(target + ".partial", target)
            placed.append(target)
    except OSError:
        for path in placed + [os.path.join(output_dir, n + ".partial") for n in names]:
            if os.path.exists(path):
                os.remove(path)
        raise
    return placed


def release(inputs, output_dir, environment, log=print):
    signer = signer_from(environment)
    seconds = source_date(environment)
    if signer:
        log("release: signing as %s" % signer.check())
    work = tempfile.mkdtemp(prefix="vembra-release-")
    try:
        programs = {}
        for key, name in PROGRAM_NAMES.items():
            programs[key] = os.path.join(work, "programs", name)
            os.makedirs(os.path.dirname(programs[key]), exist_ok=True)
            shutil.copyfile(inputs[key], programs[key])
            if signer:
                signer.sign(programs[key], SIGNATURE_DESCRIPTION)
        packages = os.path.join(work, "packages")
        outputs, _, _ = build_package.build(
            inputs["version"], programs["host_exe"], programs["bridge_exe"], inputs["icon"],
            inputs["platform"], packages, wixl=inputs["wixl"], with_zip=True, timestamp=seconds)
        names = [os.path.basename(path) for path in outputs]
        if signer:
            for name in names:
                if name.endswith(".msi"):
                    signer.sign(os.path.join(packages, name), SIGNATURE_DESCRIPTION)
        write_checksums(packages, names)
        placed = publish(packages, names + [CHECKSUMS], output_dir)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for path in placed:
        log("package: %s" % path)
    if not signer:
        log("release: unsigned: VEMBRA_SIGN_CERT is not set, so neither the programs nor the "
            "packages carry a signature (the README's Installing section says how to sign)")
    return placed


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--inputs", required=True, help="the inputs file that the build writes")
    parser.add_argument("--output-dir", required=True)
    options = parser.parse_args(argv)
    try:
        release(read_inputs(options.inputs), options.output_dir, os.environ)
    except (ReleaseError, authenticode.SigningError, build_package.PackageError,
            msi_summary.SummaryError, subprocess.SubprocessError, OSError) as error:
        print("release: %s; nothing was written to %s" % (error, options.output_dir),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
