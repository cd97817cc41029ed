# The page's first load stays within its compressed-size budget.
results=$1
node scripts/check-first-load.mjs build/first-load.json "$results/first-load.xml"
